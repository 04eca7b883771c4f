#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "platform/disk_space.h"
#include "platform/input_file.h"
#include "platform/output_file.h"
#include "temp_dir.h"
#include "under_wine.h"

#ifndef _WIN32
#include <signal.h>
#include <sys/resource.h>
#endif

using namespace quorvant;
using namespace quorvant::platform;
using namespace quorvant::testing;

namespace {

std::span<const std::byte> bytes_of(const std::string& text) {
  return std::as_bytes(std::span(text.data(), text.size()));
}

TEST(OutputFile, IsCreatedNewAndReadBackAtAnyOffset) {
  TempDir dir;
  auto folder = open_file_folder(dir.path() / "rec" / "inner");
  auto file = folder->create_new("a.qrec");
  ASSERT_NE(file, nullptr);
  file->write(bytes_of("hello, "));
  file->write(bytes_of("recording"));
  file->sync();
  EXPECT_EQ(folder->create_new("a.qrec"), nullptr);  // never replaced
  file.reset();
  EXPECT_EQ(dir.read("rec/inner/a.qrec"), "hello, recording");

  auto input = open_input_file(dir.path() / "rec" / "inner" / "a.qrec");
  EXPECT_EQ(input->size(), 16u);
  std::string part(9, '\0');
  ASSERT_TRUE(input->read_at(7, std::as_writable_bytes(std::span(part))));
  EXPECT_EQ(part, "recording");
  EXPECT_FALSE(input->read_at(8, std::as_writable_bytes(std::span(part))));  // past the end
  input.reset();  // Windows keeps a removed file while a handle is open

  dir.write("rec/inner/b.txt", "12");
  auto files = folder->files();
  std::sort(files.begin(), files.end(), [](auto& a, auto& b) { return a.name < b.name; });
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(files[0].name, "a.qrec");
  EXPECT_EQ(files[0].size, 16u);
  EXPECT_EQ(files[1].size, 2u);
  EXPECT_TRUE(folder->remove("a.qrec"));
  EXPECT_FALSE(folder->remove("a.qrec"));
  EXPECT_EQ(folder->files().size(), 1u);
}

TEST(InputFile, RefusesWhatIsNotARegularFile) {
  TempDir dir;
  EXPECT_THROW(open_input_file(dir.path()), std::runtime_error);
  EXPECT_THROW(open_input_file(dir.path() / "missing.qrec"), std::runtime_error);
  dir.write("plain", "x");
  EXPECT_THROW(open_file_folder(dir.path() / "plain"), std::runtime_error);
}

// What the recorder's folder tells it when the disk or the folder goes wrong
// under it: a file removed while open, the folder removed, a write that does
// not fit, the space left.

TEST(OutputFile, KnowsWhenItWasRemovedWhileOpen) {
  if (under_wine()) {
    GTEST_SKIP() << "Wine removes a file that is open only once it is closed, and tells no "
                    "one it will (its standard information never says delete pending)";
  }
  TempDir dir;
  auto folder = open_file_folder(dir.path() / "rec");
  auto kept = folder->create_new("kept.qrec");
  auto file = folder->create_new("a.qrec");
  file->write(bytes_of("header"));
  EXPECT_FALSE(file->unlinked());
  ASSERT_TRUE(folder->remove("a.qrec"));
  EXPECT_TRUE(file->unlinked());
  EXPECT_FALSE(kept->unlinked());
}

#ifndef _WIN32
// Windows keeps a folder whose file is open; on Linux `rm -r` takes both.
TEST(FileFolder, IsMadeAgainAfterItWasRemoved) {
  TempDir dir;
  auto folder = open_file_folder(dir.path() / "rec");
  EXPECT_FALSE(folder->make_if_missing());
  auto file = folder->create_new("a.qrec");
  std::filesystem::remove_all(dir.path() / "rec");
  EXPECT_TRUE(file->unlinked());
  EXPECT_FALSE(folder->space());
  EXPECT_THROW(folder->create_new("b.qrec"), std::runtime_error);
  EXPECT_TRUE(folder->make_if_missing());
  EXPECT_NE(folder->create_new("b.qrec"), nullptr);
  EXPECT_TRUE(folder->space());
}

// In a child process of its own: the file size limit stands for a full disk.
int write_past_the_limit(const std::filesystem::path& path) {
  ::signal(SIGXFSZ, SIG_IGN);
  auto file = create_new_file(path);
  file->write(bytes_of("12345"));
  const rlimit limit{8, 8};
  ::setrlimit(RLIMIT_FSIZE, &limit);
  bool threw = false;
  try {
    file->write(bytes_of("abcdef"));  // 3 bytes fit, then the limit
  } catch (const std::runtime_error&) {
    threw = true;
  }
  file->write(bytes_of("xyz"));
  return threw ? 0 : 1;
}

// A write cut short leaves the file as it was, so the same bytes can be
// written again.
TEST(OutputFile, AWriteThatFailsLeavesNothingOfItself) {
  TempDir dir;
  const auto path = dir.path() / "a.qrec";
  EXPECT_EXIT(std::exit(write_past_the_limit(path)), ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(dir.read("a.qrec"), "12345xyz");
}
#endif

TEST(DiskSpace, TellsTheRoomOfAFolderAndNothingOfAMissingOne) {
  TempDir dir;
  auto folder = open_file_folder(dir.path());
  const auto space = folder->space();
  ASSERT_TRUE(space);
  EXPECT_GT(space->total, 0u);
  EXPECT_LE(space->available, space->total);
  EXPECT_FALSE(disk_space(dir.path() / "missing" / "deeper"));
}

}  // namespace
