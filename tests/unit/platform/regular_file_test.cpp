/*
 * Checks that read_regular_file returns the bytes of a regular file unchanged, gives nullopt when
 * there is no file, and throws for whatever else it meets. Each refusal is recognised by a part of
 * its message, which has to name the cause or the path.
 */
#include "platform/regular_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>

#include "temp_dir.h"

#ifndef _WIN32
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>
#endif

using namespace quorvant;
using namespace quorvant::platform;
using namespace quorvant::testing;

namespace fs = std::filesystem;

namespace {

// Turns the exception into its text. The fallback contains none of the words the tests look for,
// so a read that succeeds fails the check.
std::string failure_of(const fs::path& path, std::size_t max_size = 1024) {
  try {
    read_regular_file(path, max_size);
  } catch (const std::runtime_error& error) {
    return error.what();
  }
  return "no failure";
}

TEST(RegularFile, ReadsTheWholeFileAndNothingForAMissingOne) {
  TempDir dir;
  // The explicit length keeps the NUL in the middle, where a C string would end, and takes in the
  // literal's closing NUL as well.
  const std::string bytes("line one\r\n\0binary\xff", 19);
  EXPECT_EQ(read_regular_file(dir.write("file", bytes), 1024), bytes);
  EXPECT_EQ(read_regular_file(dir.write("empty", ""), 1024), "");
  // The limit is inclusive: 16 bytes pass a limit of 16, and the 17 bytes in the next test do not.
  EXPECT_EQ(read_regular_file(dir.write("exactly", std::string(16, 'x')), 16),
            std::string(16, 'x'));
  EXPECT_EQ(read_regular_file(dir.path() / "missing", 1024), std::nullopt);
  // A missing parent folder counts as a missing file too, not as an error.
  EXPECT_EQ(read_regular_file(dir.path() / "missing" / "deeper", 1024), std::nullopt);
}

TEST(RegularFile, AnythingElseAtThePathIsRefusedAtOnce) {
  TempDir dir;
  EXPECT_NE(failure_of(dir.write("large", std::string(17, 'x')), 16).find("larger than 16 bytes"),
            std::string::npos);
  EXPECT_NE(failure_of(dir.path()).find(dir.path().string()), std::string::npos) << "a directory";
#ifndef _WIN32
  // Opening a FIFO for reading would wait for a writer: this call must return.
  const fs::path fifo = dir.path() / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_NE(failure_of(fifo).find("FIFO"), std::string::npos) << failure_of(fifo);
  EXPECT_NE(failure_of("/dev/null").find("device"), std::string::npos);
  const fs::path locked = dir.write("locked", "RIG_ID=x\n");
  fs::permissions(locked, fs::perms::none);
  if (::geteuid() != 0) {  // permissions do not bind root
    EXPECT_NE(failure_of(locked).find("cannot open"), std::string::npos) << failure_of(locked);
  }
#endif
}

}  // namespace
