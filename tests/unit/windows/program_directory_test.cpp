/*
 * Checks that program_directory() gives the absolute folder of the running executable, which must
 * be named unit_windows.exe for the test to pass.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include "platform/paths.h"

using namespace quorvant;
using namespace quorvant::platform;

namespace {

TEST(ProgramDirectoryWindows, IsTheFolderOfThisTestProgram) {
  const auto dir = program_directory();
  EXPECT_TRUE(dir.is_absolute()) << dir;
  EXPECT_TRUE(std::filesystem::exists(dir / "unit_windows.exe")) << dir;
}

TEST(ProgramDirectoryWindows, HostIsWindows) {
  EXPECT_TRUE(kWindowsHost);
}

}  // namespace
