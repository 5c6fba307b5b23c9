// Parameter files: values into the Model and the statements of the text, whole files refused,
// written files read back, and parameters that reach folded readers.
#include "documents/parameter_file.h"

#include "side_file_fixture.h"

namespace kiv {
namespace {

// Uses the side-file fixture as it is.
class ParameterFileTest : public SideFileTest {};

TEST_F(ParameterFileTest, ValuesLandInTheirStatements) {
    // The text holds comments, a tab indent, a statement split across lines with a comment inside,
    // and USR and FNG text parameters. It checks that edits touch only the numbers.
    compile("% gains\n"
            "k PAR 1.5;\n"
            "r PAR k*2;\n"
            "\tg GAIN k par: 2;  % indented by a tab\n"
            "l LIM k par: % limits follow\n  r, 1e-7 3;\n"
            "f FNG k par: 0 1\n 1 Ramp;\n"
            "u USR k par: 0 0 1 Routine 5;\n"
            "y INT g + l + f par: 0;\n");
    // A USR block's routine follows its numbers in the file, its fourth parameter in the text.
    const std::string par = file("a.par", "k 2.5\n"
                                          "r anything\n"
                                          "g 0.25 two words\n"
                                          "l skipped 2e-7 4 and more\n"
                                          "f -1 2E1 0 Curve\n"
                                          "u 1 2 3 7 Other\n");
    // Each line is a block name and its values. Fields past the count needed are ignored ("two
    // words", "and more"). The field standing for l's reference to r is skipped whatever it holds,
    // and r, defined by an expression, is left alone.
    ASSERT_EQ(read_parameter_file(ws, text, par), Status::Ok) << ws.message_buffer;
    // New values are written in short form: 0.25 as .25, 2e-7 as 2E-7, 2E1 as 20. Comments, the
    // tab and the line break stay. The USR routine name goes back to its fourth place in the text.
    EXPECT_EQ(text, "% gains\n"
                    "k PAR 2.5;\n"
                    "r PAR k*2;\n"
                    "\tg GAIN k par: .25;  % indented by a tab\n"
                    "l LIM k par: % limits follow\n  r, 2E-7 4;\n"
                    "f FNG k par: -1 20\n 0 Curve;\n"
                    "u USR k par: 1 2 3 Other 7;\n"
                    "y INT g + l + f par: 0;\n");
    EXPECT_EQ(block("k").inputs[0][0].value, 2.5f);
    EXPECT_EQ(param("g", 0), 0.25f);
    EXPECT_EQ(block("l").params[0].block, ws.model.find_name("r")); // the reference stays
    EXPECT_EQ(param("l", 1), 2e-7f);
    // The Model holds the text parameter in lower case, while the text keeps "Curve".
    EXPECT_EQ(block("f").text_parameter, "curve");

    // The positions followed the edits: a second file finds its statements, and the text now
    // compiles to the Model as it is.
    ASSERT_EQ(read_parameter_lines(ws, text, "y 1e3\nl x 3 5\n"), Status::Ok) << ws.message_buffer;
    EXPECT_NE(text.find("  r, 3 5;\n"), std::string::npos) << text;
    EXPECT_NE(text.find("y INT g + l + f par: 1000;"), std::string::npos) << text;
    const std::vector<std::string> edited = model_values();
    compile(text);
    // Compiling the edited text gives the same values as the edits made in place, so the text and
    // the Model agree.
    EXPECT_EQ(model_values(), edited);
}

TEST_F(ParameterFileTest, BlocksOfOtherTextsChangeInTheModelOnly) {
    file("parts.inc", "m GAIN k par: 6;\n");
    const std::string source = "#define s(in: u) { g PAR 2; y u*g; }\n"
                               "#include {parts.inc}\n"
                               "k PAR 1;\n"
                               "i s k;\n"
                               "t i.y + m;\n";
    compile(source);
    // i.g lies inside the macro instance i, and m comes from the include file. Neither statement
    // is in the text, so only the Model changes for them.
    ASSERT_EQ(read_parameter_lines(ws, text, "i.g 7\nm 8\nk 9\n"), Status::Ok);
    EXPECT_EQ(text, "#define s(in: u) { g PAR 2; y u*g; }\n"
                    "#include {parts.inc}\n"
                    "k PAR 9;\n"
                    "i s k;\n"
                    "t i.y + m;\n");
    // The include file on disk is not rewritten.
    EXPECT_EQ(contents(path("parts.inc")), "m GAIN k par: 6;\n");
    EXPECT_EQ(block("i.g").inputs[0][0].value, 7.0f);
    EXPECT_EQ(param("m", 0), 8.0f);

    // A text that is not the one compiled is left alone where the statement is not found.
    for (std::string other : {"% a line more\n" + text, std::string("k")}) {
        const std::string before = other;
        ASSERT_EQ(read_parameter_lines(ws, other, "k 10\n"), Status::Ok);
        EXPECT_EQ(other, before);
    }
    EXPECT_EQ(block("k").inputs[0][0].value, 10.0f);
}

TEST_F(ParameterFileTest, AFileThatDoesNotFitChangesNothing) {
    compile("k PAR 1;\ng GAIN k par: 2;\nf FNG k par: 0 1 1 ramp;\n");
    std::filesystem::create_directory(folder / "dir");
    // The first line of every refusal caused by the file's contents.
    const std::string inconsistent(kParameterFileInconsistentText);
    const struct {
        std::string name;
        std::string contents; // none for "dir", a directory, and "none", no file
        Status status;
        std::string message;
    } cases[] = {
        {"later.par", "g 3\nnosuch 1\n", Status::FileRead,
         inconsistent + "\nLine 2: there is no block nosuch"},
        {"short.par", "k 2\ng\n", Status::FileRead,
         inconsistent + "\nLine 2: too few fields for block g (1 needed)"},
        {"word.par", "g abc\n", Status::FileRead, inconsistent + "\nLine 1: 'abc' is not a number"},
        {"tail.par", "g 1.5x\n", Status::FileRead,
         inconsistent + "\nLine 1: '1.5x' is not a number"},
        {"huge.par", "g 2\nk 1e39\n", Status::FileRead,
         inconsistent + "\nLine 2: '1e39' is not a number"},
        {"nan.par", "g nan\n", Status::FileRead, inconsistent + "\nLine 1: 'nan' is not a number"},
        {"inf.par", "g -inf\n", Status::FileRead,
         inconsistent + "\nLine 1: '-inf' is not a number"},
        {"text.par", "f 0 1 1 a;b\n", Status::FileRead,
         inconsistent + "\nLine 1: 'a;b' is not a file, table or routine name"},
        {"case.par", "G 3\n", Status::FileRead, inconsistent + "\nLine 1: there is no block G"},
        {"name.par", std::string(10000, 'g') + " 3\n", Status::FileRead,
         inconsistent + "\nLine 1: there is no block " + std::string(999, 'g')},
        {"cut.par", "g" + std::string(10000, ' ') + "3\n", Status::FileRead,
         inconsistent + "\nLine 1: too few fields for block g (1 needed)"},
        {"dir", "", Status::FileRead,
         std::string(kParameterFileNotOpenedText) + "\n" + path("dir") + ": not a regular file"},
        {"none", "", Status::FileRead,
         std::string(kParameterFileNotOpenedText) + "\n" + path("none") +
             ": No such file or directory"},
        {"empty.par", "", Status::Ok, ""},
    };
    // Every bad file leaves both the text and the Model unchanged. later.par shows this holds even
    // when an earlier line was good. Numbers beyond float range, NaN, infinities and trailing
    // characters are refused. Names are case-sensitive, long names are cut to 999 characters, and
    // a line cut at that length loses its value. An empty file succeeds with no message.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // dir is a directory and none is never written, so neither gets a file.
        const bool absent = c.name == "dir" || c.name == "none";
        const std::string at = absent ? path(c.name) : file(c.name, c.contents);
        const std::string before = text;
        const std::vector<std::string> values = model_values();
        EXPECT_EQ(read_parameter_file(ws, text, at), c.status);
        EXPECT_EQ(ws.message_buffer, c.message);
        EXPECT_EQ(text, before);
        EXPECT_EQ(model_values(), values);
    }
    // Values from lines with CRLF ends are taken.
    ASSERT_EQ(read_parameter_file(ws, text, file("crlf.par", "g 3\r\nk 4\r\n")), Status::Ok);
    EXPECT_EQ(text, "k PAR 4;\ng GAIN k par: 3;\nf FNG k par: 0 1 1 ramp;\n");

    Workspace empty{host};
    std::string none;
    // With nothing compiled, even empty input is refused with the bare message.
    EXPECT_EQ(read_parameter_lines(empty, none, ""), Status::FileRead);
    EXPECT_EQ(empty.message_buffer, inconsistent);
}

TEST_F(ParameterFileTest, AWrittenFileReadsBackToTheSameBytes) {
    compile("k PAR 1.5;\n"
            "r PAR k*2;\n"
            "n PAR -1e-7;\n"
            "g GAIN r par: k;\n"
            "f FNG g par: -2 123456789 1 Ramp;\n"
            "d DPV f par: 1 2 3 Shown;\n"
            "e DPV f par: 1 2 3;\n"
            "y INT k par: 0.1;\n");
    const std::string first = path("first.par");
    ASSERT_EQ(write_parameter_file(ws, first), Status::Ok) << ws.message_buffer;
    // In block order, where the integrating blocks come first.
    EXPECT_EQ(contents(first), "y .1\n"
                               "k 1.5\n"
                               "r *\n"
                               "n -1E-7\n"
                               "g k\n"
                               "f -2 1.23457E8 1 ramp\n"
                               "d 1 2 3 shown\n"
                               "e 1 2 3\n");
    // The star and the reference in the written file must read back without changing r or g.
    // Writing again then gives the same bytes.
    ASSERT_EQ(read_parameter_file(ws, text, first), Status::Ok) << ws.message_buffer;
    const std::string second = path("second.par");
    ASSERT_EQ(write_parameter_file(ws, second), Status::Ok);
    EXPECT_EQ(contents(second), contents(first));

    std::filesystem::create_directory(folder / "dir");
    EXPECT_EQ(write_parameter_file(ws, path("dir")), Status::FileWrite);
    EXPECT_EQ(ws.message_buffer,
              "Parameter file could not be written\n" + path("dir") + ": not a regular file");
    // The refused write leaves the directory in place.
    EXPECT_TRUE(std::filesystem::is_directory(folder / "dir"));
}

TEST_F(ParameterFileTest, ALoadedParameterReachesTheBlocksItWasFoldedInto) {
    ASSERT_TRUE(ws.options.full_optimization);
    ws.options.final_time = 1.0f;
    // k = 1 makes c = 3. Over one time unit, y integrates 1 to 1, and z integrates 2 + 3 to 5.
    compile("k PAR 1;\n"
            "c k*3;\n"
            "y INT k par: 0;\n"
            "z INT k*2 + c par: 0;\n");
    ASSERT_EQ(run(), Status::Ok);
    EXPECT_NEAR(block("y").output, 1.0f, 1e-4f);
    EXPECT_NEAR(block("z").output, 5.0f, 1e-4f);
    // Between runs the readers refer to k again, as compiled.
    EXPECT_EQ(block("y").inputs[0][0].kind, kOperandResolved);

    // After k = 5, c becomes 15, so z must reach 10 + 15 = 25. This shows both the direct and the
    // folded uses of k took the new value.
    ASSERT_EQ(read_parameter_lines(ws, text, "k 5\n"), Status::Ok);
    ASSERT_EQ(run(), Status::Ok);
    EXPECT_NEAR(block("y").output, 5.0f, 1e-4f);
    EXPECT_NEAR(block("z").output, 25.0f, 1e-4f);
}

} // namespace
} // namespace kiv
