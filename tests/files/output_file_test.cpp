// Saving through a temporary file: the old file survives every failure, nothing is left behind.
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "files/output_file.h"
#include "temp_folder.h"

namespace kiv {
namespace {

namespace fs = std::filesystem;

class OutputFileTest : public ::testing::Test {
  protected:
    // Reads the whole file through the shared helper.
    static std::string read(const fs::path& path) { return read_file(path); }
    // Counts the folder's entries; the tests use this to show that no temporary file is left
    // behind after a save or a failure.
    int entries() const {
        return int(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
    }

    TempFolder temp;
    const fs::path& folder = temp.path();
};

TEST_F(OutputFileTest, CommitReplacesTheFileAndKeepsItsPermissions) {
    const fs::path path = folder / "model.par";
    std::ofstream(path) << "old";
    // The file is given permissions other than the default, so the check after the save shows that
    // the replacing file carries them over.
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(save_text_file(path.string(), "new\n"), "");
    EXPECT_EQ(read(path), "new\n");
    EXPECT_EQ(fs::status(path).permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    // A single entry means the temporary file was moved into place rather than left beside the
    // target.
    EXPECT_EQ(entries(), 1);
}

TEST_F(OutputFileTest, AnAbandonedOrFailedSaveLeavesTheOldFile) {
    const fs::path path = folder / "model.par";
    std::ofstream(path) << "old";
    {
        // The OutputFile is destroyed without commit, which must leave the old content in place.
        OutputFile out;
        std::string problem;
        ASSERT_TRUE(out.open(path.string(), problem));
        out.write("half");
    }
    EXPECT_EQ(read(path), "old");
    {
        OutputFile out;
        std::string problem;
        ASSERT_TRUE(out.open(path.string(), problem));
        out.write("half");
        // After fail(), commit returns false with a problem text, and the target keeps its old
        // bytes.
        out.fail();
        EXPECT_FALSE(out.commit(problem));
        EXPECT_FALSE(problem.empty());
    }
    EXPECT_EQ(read(path), "old");
    EXPECT_EQ(entries(), 1);
}

TEST_F(OutputFileTest, SavesThroughALinkToItsTarget) {
    const fs::path target = folder / "target.asc";
    const fs::path link = folder / "link.asc";
    std::ofstream(target) << "old";
    // Saving through the link must write to the target and leave the link a link.
    fs::create_symlink(target, link);
    EXPECT_EQ(save_text_file(link.string(), "new"), "");
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(read(target), "new");
}

TEST_F(OutputFileTest, RefusesWhatCannotBeAFile) {
    // A directory is refused with this exact text. A missing parent folder and an empty path each
    // return some problem text. The folder stays intact and nothing is created in it.
    EXPECT_EQ(save_text_file(folder.string(), "x"), "not a regular file");
    EXPECT_NE(save_text_file((folder / "missing" / "x.par").string(), "x"), "");
    EXPECT_NE(save_text_file("", "x"), "");
    EXPECT_TRUE(fs::is_directory(folder));
    EXPECT_EQ(entries(), 0);
}

} // namespace
} // namespace kiv
