/*
 * Runs RotatingLogFile on real files in a temporary folder and compares their exact bytes.
 * append_line adds the line ending given to the constructor, and when the result would pass the
 * byte limit the current file first moves to ".1" and older ones move up. LogRotation holds that
 * limit and the number of files kept, the current one included. The last test puts an ErrorStream
 * in front, which hands on text only once a line is complete.
 */
#include "core/rotating_log_file.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "core/error_stream.h"
#include "file_text.h"
#include "temp_dir.h"

using namespace quorvant;
using namespace quorvant::core;
using namespace quorvant::testing;

namespace {

namespace fs = std::filesystem;

class LogFile : public ::testing::Test {
 protected:
  fs::path log() const { return dir.path() / "logs" / "daemon.log"; }
  std::string read(const std::string& suffix = "") const {
    fs::path file = log();
    file += suffix;
    return read_file(file);
  }
  TempDir dir;
};

TEST_F(LogFile, AppendsToWhatIsThereAndCreatesItsFolder) {
  dir.write("logs/daemon.log", "old\n");
  RotatingLogFile file(log(), "\r\n");
  file.append_line("INFO:Plexaro-Daemon:one");
  file.append_line("");
  EXPECT_EQ(read(), "old\nINFO:Plexaro-Daemon:one\r\n\r\n");
}

// Limits of 10 bytes with 3 files: "aaaa\n" fits twice before a rotation.
TEST_F(LogFile, RotatesBeforeALineWouldPassTheLimitAndKeepsTheNewestFiles) {
  // Exactly 10 bytes are still allowed, so the files fill in pairs. The third rotation, before
  // "gggg", drops the oldest pair, "aaaa" and "bbbb".
  RotatingLogFile file(log(), "\n", LogRotation{10, 3});
  for (const char* line : {"aaaa", "bbbb", "cccc", "dddd", "eeee", "ffff", "gggg"}) {
    file.append_line(line);
  }
  EXPECT_EQ(read(), "gggg\n");
  EXPECT_EQ(read(".1"), "eeee\nffff\n");
  EXPECT_EQ(read(".2"), "cccc\ndddd\n");
  EXPECT_FALSE(fs::exists(fs::path(log()) += ".3"));
}

TEST_F(LogFile, ALineLongerThanTheLimitIsKeptWholeInAFileOfItsOwn) {
  RotatingLogFile file(log(), "\n", LogRotation{4, 2});
  file.append_line("ab");
  // With its ending this line has 22 bytes against a limit of 4. It first pushes "ab" out to ".1",
  // and "cd" then rotates again, which drops "ab" because only two files are kept.
  file.append_line("a line past the limit");
  file.append_line("cd");
  EXPECT_EQ(read(".1"), "a line past the limit\n");
  EXPECT_EQ(read(), "cd\n");
}

TEST_F(LogFile, OneKeptFileStartsOverAndARestartCountsWhatIsThere) {
  dir.write("logs/daemon.log", "12345678");
  RotatingLogFile file(log(), "\n", LogRotation{10, 1});
  // The 8 bytes found at the start count: 8 + 4 = 12 passes the limit of 10, and with one file
  // kept the old text is discarded.
  file.append_line("abc");
  EXPECT_EQ(read(), "abc\n");
  EXPECT_FALSE(fs::exists(fs::path(log()) += ".1"));
}

TEST_F(LogFile, AFolderThatCannotBeMadeIsReported) {
  dir.write("blocker", "a file, not a folder");
  EXPECT_THROW(RotatingLogFile(dir.path() / "blocker" / "daemon.log", "\n"), std::runtime_error);
}

TEST_F(LogFile, LinesFromManyThreadsStayWhole) {
  // The four threads write 4 * 200 * 201 = 160,800 bytes, well under this limit, so no rotation
  // splits the text that is checked below.
  RotatingLogFile file(log(), "\n", LogRotation{1 << 20, 2});
  const std::string line(200, 'x');
  std::vector<std::thread> writers;
  for (int t = 0; t < 4; ++t) {
    writers.emplace_back([&] {
      for (int i = 0; i < 200; ++i) file.append_line(line);
    });
  }
  for (auto& writer : writers) writer.join();
  const std::string text = read();
  EXPECT_EQ(text.size(), 4u * 200u * (line.size() + 1));
  for (std::size_t at = 0; at < text.size(); at += line.size() + 1) {
    ASSERT_EQ(text.substr(at, line.size() + 1), line + "\n") << "at " << at;
  }
}

TEST_F(LogFile, ErrorStreamCopiesEachWholeLineWrittenInPieces) {
  RotatingLogFile file(log(), "\n");
  ErrorStream errors(file);
  errors << "Local telemetry API cannot listen on port " << 3009 << ": in use";
  EXPECT_EQ(read(), "") << "half a line is held back";
  errors << "\nsecond\n";
  EXPECT_EQ(read(), "Local telemetry API cannot listen on port 3009: in use\nsecond\n");
}

}  // namespace
