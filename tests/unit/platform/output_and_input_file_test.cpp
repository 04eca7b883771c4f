#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>

#include "platform/input_file.h"
#include "platform/output_file.h"
#include "temp_dir.h"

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

}  // namespace
