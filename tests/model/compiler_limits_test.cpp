// Capacities and hostile input: every text ends in messages, never a crash or a hang.
#include <random>

#include "compile_fixture.h"
#include "model/limits.h"
#include "model/status.h"

namespace kiv {
namespace {

// Builds count lines from a format that takes the index twice. For example, numbered("b%d %d;\n",
// 2) gives "b0 0;\nb1 1;\n".
std::string numbered(const char* format, int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += format_message(format, i, i);
    return text;
}

TEST_F(CompileTest, HundredMessagesEndTheCompilation) {
    // 150 invalid names would give 150 messages. The compiler stops at kMaxMessages and shows a
    // single box saying so.
    EXPECT_NE(compile(numbered("%d_bad%d 1;\n", 150)), Status::Ok);
    EXPECT_EQ(ws.messages.size(), kMaxMessages);
    ASSERT_EQ(host.boxes.size(), 1u);
    EXPECT_EQ(host.boxes[0].text, "Maximum number of errors exceeded,\nCompilation terminated");
}

TEST_F(CompileTest, BlockTableCapacity) {
    // The built-in time block also takes a slot in the table. kMaxBlocks statements therefore
    // overflow it, while kMaxBlocks - 1 statements fill it to exactly kMaxBlocks.
    EXPECT_EQ(compile(numbered("b%d %d;\n", kMaxBlocks)), Status::Capacity);
    EXPECT_EQ(ws.messages.size(), 1);
    EXPECT_EQ(first_message(), "Maximum number of variables exceeded.");
    ASSERT_EQ(compile(numbered("b%d %d;\n", kMaxBlocks - 1)), Status::Ok) << first_message();
    EXPECT_EQ(ws.model.block_count(), kMaxBlocks);
}

TEST_F(CompileTest, UserBlockTableCapacity) {
    const std::string usr = numbered("u%d USR time par: 0 0 1 lib%d;\n", kMaxUsrBlocks);
    // A full table refuses another USR block but nothing else.
    ASSERT_EQ(compile("x 1;\n" + usr + "y 2;\n"), Status::Ok) << first_message();
    EXPECT_EQ(ws.model.usr_count, kMaxUsrBlocks);
    // Here the extra USR line is the first one past kMaxUsrBlocks, and it stops compilation with
    // Status::Capacity.
    EXPECT_EQ(compile(usr + "extra USR time par: 0 0 1 lib;\n"), Status::Capacity);
    EXPECT_EQ(first_message(), "Maximum number of USR blocks exceeded.");
}

TEST_F(CompileTest, LongNamesAreCut) {
    // The 200-character name is stored cut to kMaxNameLength. The reference to it in y's
    // expression is cut the same way, so both meet at the same entry.
    const std::string name(200, 'n');
    ASSERT_EQ(compile(name + " 1;\ny " + name + "*2;"), Status::Ok) << first_message();
    EXPECT_EQ(
        ws.model.names[size_t(ws.model.find_name(name.substr(0, kMaxNameLength)))].name.size(),
        size_t(kMaxNameLength));
}

TEST_F(CompileTest, DeepSuperblockNestingIsRefused) {
    // s0 is the base, and each s_i instantiates s_(i-1) as a block named n. Using the top level
    // therefore nests past kMaxSuperNesting and fails with Status::Define. The three-level model
    // below compiles, and its innermost block is named by joining the instance names with dots.
    std::string text = "#define s0(in: a) { y GAIN a par: 1; }\n";
    for (int i = 1; i <= kMaxSuperNesting + 5; ++i)
        text += format_message("#define s%d(in: a) { n s%d a; }\n", i, i - 1);
    text += format_message("x 1;\nt s%d x;\n", kMaxSuperNesting + 5);
    EXPECT_EQ(compile(text), Status::Define);
    EXPECT_NE(first_message().find("nested deeper than"), std::string::npos) << first_message();
    text = "#define s0(in: a) { y GAIN a par: 1; }\n#define s1(in: a) { n s0 a; }\n"
           "#define s2(in: a) { n s1 a; }\nx 1;\nt s2 x;\n";
    ASSERT_EQ(compile(text), Status::Ok) << first_message();
    EXPECT_GE(ws.model.find_name("t.n.n.y"), 0);
}

TEST_F(CompileTest, ExponentialSuperblockExpansionIsBounded) {
    // Each level uses its input four times: a 500-byte model would expand to 4^15 copies of x.
    std::string text = "#define s0(in: u) { y u+u+u+u; }\n";
    for (int i = 1; i <= 14; ++i)
        text += format_message("#define s%d(in: u) { n s%d u+u+u+u; }\n", i, i - 1);
    text += "x 1;\nt s14 x;\n";
    // The bound is on the size of the expanded text. The compile stops with a single Capacity
    // message naming block t and giving kMaxExpansionText.
    EXPECT_EQ(compile(text), Status::Capacity);
    ASSERT_EQ(ws.messages.size(), 1);
    EXPECT_EQ(first_message(), format_message("Superblock expansions exceed the maximum of %zu "
                                              "characters in expansion of block t",
                                              kMaxExpansionText));
}

TEST_F(CompileTest, HostileTextEndsInMessages) {
    std::mt19937 random(12345);
    std::vector<std::string> texts = {
        std::string(1 << 20, 'x') + ";",
        "y " + std::string(100000, '(') + "1" + std::string(100000, ')') + ";",
        "y " + std::string(100000, '(') + ";",
        "y " + std::string(5000, '-') + "1;",
        "u 1;\ny max(" + std::string(50, 'u') + "," + numbered("max(u,", 20) + "u;",
        std::string("a\0b 1;\n", 7),
        "#define s(in: a) {" + std::string(300000, ' ') + "}",
        "#include {" + std::string(5000, 'z') + "}",
        "x GAIN " + numbered("u%d,", 3000) + " par: " + numbered("%d ", 3000) + ";",
    };
    for (int t = 0; t < 200; ++t) {
        // Each of the 200 rounds adds two texts. One is up to 399 random bytes ended by ';'. The
        // other is up to 199 characters drawn from the model syntax's own symbols. The fixed seed
        // makes the set the same on every run.
        std::string garbage(size_t(random() % 400), '\0');
        for (char& c : garbage) c = static_cast<char>(random() % 256);
        texts.push_back(garbage + ";");
        std::string symbols(size_t(random() % 200), ' ');
        for (char& c : symbols) c = "ab1 ;,()%#{}+-*^par:e.\n"[random() % 23];
        texts.push_back(symbols);
    }
    for (const std::string& text : texts) {
        const Status status = compile(text);
        // Whatever the text, success, an empty message list and a compiled model must go together.
        EXPECT_EQ(status == Status::Ok, ws.messages.empty());
        EXPECT_TRUE(ws.model.compiled == ws.messages.empty());
    }
}

} // namespace
} // namespace kiv
