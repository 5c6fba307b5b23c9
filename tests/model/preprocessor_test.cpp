// Include files, superblock definitions and their expansion, through whole compilations.
#include <filesystem>
#include <fstream>
#include <sys/stat.h>

#include "compile_fixture.h"
#include "files/text_input.h"
#include "model/status.h"

namespace kiv {
namespace {

namespace fs = std::filesystem;

// A fresh folder for include files, removed afterwards.
class IncludeTest : public CompileTest {
  protected:
    fs::path dir;
    void SetUp() override {
        // The random seed and the test name give each test its own folder, so the include files of
        // one test never meet another's.
        dir = fs::temp_directory_path() /
              ("kiv_include_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
               "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    void write(const std::string& name, const std::string& text) {
        // Binary mode writes the text byte for byte, so the \r and \r\n cases reach the compiler
        // unchanged.
        std::ofstream(dir / name, std::ios::binary) << text;
    }
};

// One input u and one parameter k; each instance expands to two blocks, y and z, whose names take
// the instance name as prefix.
constexpr const char* kLag = "#define lag(in: u par: k) {\n"
                             "  y INF u par: 0 1 k;\n"
                             "  z GAIN y par: 2;\n"
                             "}\n";

TEST_F(CompileTest, SuperblockInstancesExpandWithQualifiedNames) {
    ASSERT_EQ(compile(std::string(kLag) + "x 1;\na lag x+1 par: 0.5;\nb lag a.z par: 3;\n"),
              Status::Ok)
        << first_message();
    EXPECT_EQ(type_of("a.y"), kInf);
    EXPECT_EQ(type_of("b.z"), kGain);
    // Parameter 2 of a.y is the formal k of "0 1 k", replaced by the instance's 0.5.
    EXPECT_EQ(block("a.y").params[2].value, 0.5f);
    // The input a.z of b is resolved to the output of the block a.z made by the first expansion.
    EXPECT_EQ(block("b.y").inputs[0][0].source, &block("a.z").output);
    ASSERT_EQ(ws.model.super_names.size(), 2u);
    EXPECT_EQ(ws.model.super_names[1].name, "b");
    // Two instances of two blocks each give the 4 expanded blocks.
    EXPECT_EQ(host.statuses.back().blocks_expanded, 4);
}

TEST_F(CompileTest, NestedSuperblocksCarryBothPrefixes) {
    ASSERT_EQ(compile(std::string(kLag) +
                      "#define two(in: v par: k) {w lag v par: k; o lag w.z par: k;}\n"
                      "x 1;\nt two x par: 2;\n"),
              Status::Ok)
        << first_message();
    EXPECT_EQ(type_of("t.w.y"), kInf);
    // Inside t the input w.z of o takes the prefix t as well, so t.o.y reads t.w.z.
    EXPECT_EQ(block("t.o.y").inputs[0][0].source, &block("t.w.z").output);
}

TEST_F(CompileTest, WholeWordSubstitution) {
    // x.a keeps its "a"; a formal "a" used as a.b is replaced by the parenthesised actual.
    ASSERT_EQ(compile("#define s(in: a) { y a + x.a; }\nx.a 3;\nr 1;\ni s r;\n"), Status::Ok)
        << first_message();
    EXPECT_EQ(block("i.y").inputs[0][0].source, &block("r").output);
    EXPECT_EQ(block("i.y").inputs[0][1].source, &block("x.a").output);
    // A formal followed by a dot is replaced too, so a.b does not survive as a name and the
    // compiler reports what is left after the replacement.
    EXPECT_NE(compile("#define s(in: a) { y a.b; }\nr 1;\ni s r;\n"), Status::Ok);
    EXPECT_EQ(first_message(),
              ".b is neither a legal variable name nor a value in expansion of block i");
}

TEST_F(CompileTest, ExpansionMessagesArePlacedInTheDefinition) {
    const std::string model = std::string(kLag) + "x 1;\na lag x par: nope;\n";
    EXPECT_NE(compile(model), Status::Ok);
    EXPECT_EQ(first_message(),
              "Block nope used as parameter 3 of block a.y does not exist in expansion of block a");
    // The position is the character offset of the faulty statement inside the definition text, not
    // of the instance a that caused the expansion.
    EXPECT_EQ(first_position(), int(model.find("y INF")));
}

TEST_F(CompileTest, InstanceErrors) {
    const struct {
        const char* instance;
        const char* message;
    } cases[] = {
        {"a lag x;", "Not enough parameters provided to superblock `lag', 1 required."},
        {"a lag x, x par: 1;", "Too many inputs provided to superblock `lag', 1 required."},
        {"a lag par: 1;", "Not enough inputs provided to superblock `lag', 1 required."},
        {"a lag x par: 1 2;", "Too many parameters provided to superblock `lag', 1 required."},
        {"a lag (x par: 1;", "Unbalanced parenthesis in input 1 of superblock `lag'"},
        {"a lag x par: (1;", "Unbalanced parenthesis in parameter 1 of superblock `lag'"},
    };
    for (const auto& c : cases) {
        // Every instance is compiled after kLag and x, and each of these failures must end with
        // Status::Define.
        EXPECT_EQ(compile(std::string(kLag) + "x 1;\n" + c.instance), Status::Define) << c.instance;
        EXPECT_EQ(first_message(), c.message) << c.instance;
    }
}

// The #DEFINE case expects the directive in capitals to be accepted and the type S to clash with
// s, so type names are compared without regard to case.
TEST_F(CompileTest, DefinitionErrors) {
    const struct {
        const char* define;
        const char* message;
    } cases[] = {
        {"#define int(in: a) { y a; }", "Block type `int' is reserved"},
        {"#define s in: a { y a; }", "No opening '(' in superblock definition"},
        {"#define s(in: a { y a; }", "No terminating ')' in superblock definition"},
        {"#define s(in: a) y a; }", "No opening '{' in superblock definition"},
        {"#define s(in: 2a) { y 1; }", "Block name 2a is invalid."},
        {"#define s(par: time) { y 1; }", "Block name time is reserved."},
        {"#DEFINE s(in: a) { y a; }\n#define S(in: b) { y b; }",
         "Block type `S' is already defined"},
        {"#undef x}", "Unknown #-operator"},
    };
    for (const auto& c : cases) {
        EXPECT_NE(compile(c.define), Status::Ok) << c.define;
        EXPECT_EQ(first_message(), c.message) << c.define;
    }
    // An unterminated definition at the end of the text ends with Status::Statement, not with a
    // definition status.
    EXPECT_EQ(compile("x 1;\n#define s(in: a) { y a;"), Status::Statement);
    EXPECT_EQ(first_message(), "No terminating '}' in Text_model");
}

TEST_F(CompileTest, SelfReferringSuperblockEndsWithAMessage) {
    EXPECT_NE(compile("#define s(in: a) { y GAIN a par: 1; z s y; }\nx 1;\nt s x;\n"), Status::Ok);
    EXPECT_FALSE(ws.messages.empty());
    // After the failure the model holds no blocks at all.
    EXPECT_EQ(ws.model.block_count(), 0);
}

TEST_F(CompileTest, MissingTemporaryFileFailsTheCompilation) {
    host.fail_temp_files = true;
    EXPECT_NE(compile("x 1;"), Status::Ok);
    // rfind from offset 0 checks only that the message starts with this text; more may follow it.
    EXPECT_EQ(first_message().rfind("Error creating temporary file for Superblocks.", 0), 0u);
}

TEST_F(IncludeTest, IncludeFilesAreReadWhereTheyStand) {
    // k and the lag superblock come only from the include file, so both must be known to the lines
    // after the #include.
    write("parts.inc", "k 2;\n" + std::string(kLag));
    ASSERT_EQ(
        compile("x 1;\n#include { parts.inc }\ny GAIN x par: k;\na lag y par: k;\n", dir.string()),
        Status::Ok)
        << first_message();
    EXPECT_EQ(block("y").params[0].source, &block("k").output);
    EXPECT_EQ(type_of("a.y"), kInf);
}

TEST_F(IncludeTest, IncludeFilesEndLinesWithAnyLineEnd) {
    for (const std::string end : {"\n", "\r\n", "\r"}) {
        write("parts.inc", "% k" + end + "k 2;" + end + "% j" + end + "j 3;" + end);
        ASSERT_EQ(compile("#include {parts.inc}\nx k+j;\n", dir.string()), Status::Ok)
            << first_message();
        // With "\r\n" the bytes before 9z number 11, yet 9 is expected, so each line end counts
        // once whatever its form.
        write("parts.inc", "% k" + end + "k 2;" + end + "9z 1;" + end);
        EXPECT_NE(compile("#include {parts.inc}\n", dir.string()), Status::Ok);
        EXPECT_EQ(first_position(), 9); // "% k", "k 2;" and one character for each line end
    }
}

TEST_F(IncludeTest, AnIncludeFileEndingInAnOpenStatementSaysSo) {
    write("parts.inc", "k 2;\nj k par: 1");
    // The file ends in "j k par: 1" with no ';', which must give Status::Statement and exactly one
    // message.
    EXPECT_EQ(compile("#include {parts.inc}\nx 1;\n", dir.string()), Status::Statement);
    ASSERT_EQ(ws.messages.size(), 1);
    const Message& m = ws.messages.entries()[0];
    EXPECT_EQ(m.text, "No terminating ';' in Text_model");
    // Offset 5 is just past "k 2;\n", the start of the open statement, counted within parts.inc
    // rather than within the model.
    EXPECT_EQ(m.position, 5);
    EXPECT_EQ(fs::path(m.source).filename(), "parts.inc");
}

TEST_F(IncludeTest, MessagesInIncludeFilesNameThatFile) {
    write("bad.inc", "k 2;\n  9z 1;\n");
    EXPECT_NE(compile("x 1;\n#include {bad.inc}\n", dir.string()), Status::Ok);
    ASSERT_FALSE(ws.messages.empty());
    const Message& m = ws.messages.entries()[0];
    EXPECT_EQ(m.text, "Block name 9z is invalid.");
    // 7 is "k 2;\n" (5 characters) plus the two spaces, the offset of 9z within bad.inc.
    EXPECT_EQ(m.position, 7);
    EXPECT_EQ(fs::path(m.source).filename(), "bad.inc");
}

// outer.inc includes inner.inc and self.inc includes itself; both are refused by the same rule
// against nesting, and every case ends with Status::Include.
TEST_F(IncludeTest, IncludeErrors) {
    write("inner.inc", "j 1;\n");
    write("outer.inc", "#include {inner.inc}\n");
    write("self.inc", "q 1;\n#include {self.inc}\n");
    const struct {
        const char* model;
        const char* message;
    } cases[] = {
        {"#include {missing.inc}", "Include file `missing.inc' not found"},
        {"#include missing.inc}", "No '{' encountered in #include statement"},
        {"#include {outer.inc}", "You cannot open an include file from another include file"},
        {"#include {self.inc}", "You cannot open an include file from another include file"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(compile(c.model, dir.string()), Status::Include) << c.model;
        EXPECT_EQ(first_message(), c.message) << c.model;
    }
}

// Each byte value but the two line ends is placed in comments of the model and of the include
// file, and the block b written after them must still be defined.
TEST_F(IncludeTest, EveryByteInACommentIsJustCommentText) {
    // A Latin-1 byte such as 0xFF once ended an include file, dropping the statements after it,
    // when it came first in the file's next 100 bytes: here it is byte 100.
    for (int byte = 0; byte < 256; ++byte) {
        if (byte == '\n' || byte == '\r') continue; // these end the comment
        const std::string comment = "% a byte: " + std::string(1, char(byte)) + " here\n";
        // "a 1;\n" (5 characters), "%" and 94 dashes make 100 characters, so comment.substr(10),
        // which starts at the byte, puts it at offset 100, and its " here\n" closes that comment
        // line.
        const std::string start = "a 1;\n%" + std::string(94, '-');
        write("bytes.inc", start + comment.substr(10) + comment + "b 2;\n");
        ASSERT_EQ(compile(comment + "#include {bytes.inc}\n" + comment + "c a+b;\n", dir.string()),
                  Status::Ok)
            << byte << ": " << first_message();
        // c reads a+b as a b +, so operand 1 is b, which lies after every tested byte in the
        // include file.
        EXPECT_EQ(block("c").inputs[0][1].source, &block("b").output) << byte;
    }
}

TEST_F(CompileTest, ExpandedNamesKeepEveryByte) {
    // The expansions pass through a file too: a name with the byte 0xFF reads back whole.
    ASSERT_EQ(compile("#define s(in: u) { z\xff GAIN u par: 2; w z\xff; }\nx 1;\ni s x;\n"),
              Status::Ok)
        << first_message();
    // The expanded block keeps its whole name, the instance prefix plus the 0xFF byte.
    EXPECT_EQ(type_of("i.z\xff"), kGain);
    EXPECT_EQ(type_of("i.w"), kVar);
}

TEST_F(IncludeTest, IncludeFilesMustBeBoundedRegularFiles) {
    // A directory would read as nothing, a device for ever, and a pipe would block the open.
    ASSERT_EQ(::mkfifo((dir / "fifo.inc").c_str(), 0600), 0);
    write("big.inc", "x 1;\n");
    // resize_file pads with zero bytes up to one byte past kMaxTextFileBytes.
    fs::resize_file(dir / "big.inc", kMaxTextFileBytes + 1);
    const struct {
        const char* model;
        const char* message;
    } cases[] = {
        {"#include {.}", "Include file `.' cannot be read: not a regular file"},
        {"#include {fifo.inc}", "Include file `fifo.inc' cannot be read: not a regular file"},
        {"#include {/dev/zero}", "Include file `/dev/zero' cannot be read: not a regular file"},
        {"#include {big.inc}", "Include file `big.inc' cannot be read: larger than 67108864 bytes"},
    };
    for (const auto& c : cases) {
        // Each rejected file ends with Status::Include and a message naming the file as written in
        // the #include.
        EXPECT_EQ(compile(c.model, dir.string()), Status::Include) << c.model;
        EXPECT_EQ(first_message(), c.message) << c.model;
    }
}

} // namespace
} // namespace kiv
