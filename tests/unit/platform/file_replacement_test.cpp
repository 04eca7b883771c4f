/*
 * Checks that replace_file puts new content at a path by way of a temporary file and a rename, so
 * that the target holds either its old content or the whole new one. The cases cover a normal
 * replacement, a leftover temporary, a rename that fails, and a directory or a link standing at
 * the temporary name.
 */
#include "platform/file_replacement.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>

#include "temp_dir.h"

using namespace quorvant;
using namespace quorvant::platform;
using namespace quorvant::testing;

namespace fs = std::filesystem;

namespace {

// Target and temporary share one folder, hence one file system, which a rename needs.
class FileReplacementTest : public ::testing::Test {
 protected:
  fs::path target() const { return dir.path() / ".env.local"; }
  fs::path temporary() const { return dir.path() / ".env.local.tmp"; }

  TempDir dir;
};

TEST_F(FileReplacementTest, ReplacesTheFileWholeAndLeavesNoTemporary) {
  dir.write(".env.local", "OLD=1\nOTHER=2\n");
  replace_file(target(), temporary(), "RIG_ID=\"new\"\n");
  EXPECT_EQ(dir.read(".env.local"), "RIG_ID=\"new\"\n");
  EXPECT_FALSE(fs::exists(temporary()));

  // Neither an existing target nor any content is required, and the temporary name can be used
  // again.
  replace_file(dir.path() / "fresh", temporary(), "");
  EXPECT_EQ(dir.read("fresh"), "");
}

TEST_F(FileReplacementTest, AStaleTemporaryFromACrashIsReplaced) {
  // The leftover is cut off in the middle of a value; none of it may turn up in the target.
  dir.write(".env.local.tmp", "RIG_ID=\"half-writ");
  replace_file(target(), temporary(), "RIG_ID=\"new\"\n");
  EXPECT_EQ(dir.read(".env.local"), "RIG_ID=\"new\"\n");
  EXPECT_FALSE(fs::exists(temporary()));
}

TEST_F(FileReplacementTest, AFailedRenameLeavesTheTargetAndNoTemporary) {
  // The temporary can still be written here, so the failure comes late and the clean-up after it
  // is what gets tested.
  fs::create_directory(target());  // a file cannot be renamed over a directory
  dir.write(target() / "inside", "kept");
  EXPECT_THROW(replace_file(target(), temporary(), "RIG_ID=\"new\"\n"), std::runtime_error);
  EXPECT_FALSE(fs::exists(temporary()));
  EXPECT_EQ(dir.read(".env.local/inside"), "kept");
}

TEST_F(FileReplacementTest, SomethingOtherThanAFileAtTheTemporaryNameFailsTheWrite) {
  dir.write(".env.local", "RIG_ID=\"old\"\n");
  fs::create_directory(temporary());
  EXPECT_THROW(replace_file(target(), temporary(), "RIG_ID=\"new\"\n"), std::runtime_error);
  EXPECT_EQ(dir.read(".env.local"), "RIG_ID=\"old\"\n");
  EXPECT_TRUE(fs::is_directory(temporary())) << "not ours to remove";
}

#ifndef _WIN32
TEST_F(FileReplacementTest, ALinkAtTheTemporaryNameIsNeverWrittenThrough) {
  const fs::path elsewhere = dir.write("elsewhere", "untouched");
  // Simply opening the temporary name for writing would follow the link and overwrite the file it
  // leads to.
  fs::create_symlink(elsewhere, temporary());
  replace_file(target(), temporary(), "RIG_ID=\"new\"\n");
  EXPECT_EQ(dir.read("elsewhere"), "untouched");
  EXPECT_EQ(dir.read(".env.local"), "RIG_ID=\"new\"\n");
}
#endif

}  // namespace
