#include <gtest/gtest.h>

#include <chrono>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "core/env_file.h"
#include "core/env_loader.h"
#include "fake_environment.h"
#include "temp_dir.h"

using namespace quorvant;
using namespace quorvant::core;
using namespace quorvant::testing;

namespace {

TEST(EnvFile, ReadsTheUsualForms) {
  const auto parsed = parse_env_text(
      "\xEF\xBB\xBF# comment\n"
      "\n"
      "PLAIN=value\n"
      "RIG_ID=\"rig-7\"\r\n"
      "SINGLE='a \"b\" \\n'\n"
      "export EXPORTED=yes\n"
      "  SPACED = padded  \n"
      "INLINE=word # note\n"
      "ESCAPED=\"line\\nnext \\\"q\\\"\"\n"
      "EMPTY=\n"
      "UTF8=\"Caf\xC3\xA9\"\n"
      "broken line\n"
      "UNCLOSED=\"oops\n"
      "=novalue\n"
      "BAD KEY=x\n"
      "LAST=end");
  const std::vector<EnvAssignment> expected = {
      {"PLAIN", "value"},
      {"RIG_ID", "rig-7"},
      {"SINGLE", "a \"b\" \\n"},
      {"EXPORTED", "yes"},
      {"SPACED", "padded"},
      {"INLINE", "word"},
      {"ESCAPED", "line\nnext \"q\""},
      {"EMPTY", ""},
      {"UTF8", "Caf\xC3\xA9"},
      {"LAST", "end"},
  };
  EXPECT_EQ(parsed, expected);
}

class EnvLoaderTest : public ::testing::Test {
 protected:
  EnvLoaderTest() : env(home.path()), loader(env, program.path(), false) {}

  void write_production(const std::string& text) { home.write(".quorvant/.env.local", text); }
  void write_development(const std::string& text) { program.write(".env.local", text); }

  TempDir home;
  TempDir program;
  FakeEnvironment env;
  EnvLoader loader;
};

TEST_F(EnvLoaderTest, NoFilesAndNoVariableGiveNone) {
  EXPECT_EQ(loader.load_env(), std::nullopt);
  EXPECT_TRUE(std::filesystem::is_directory(home.path() / ".quorvant"));
}

TEST_F(EnvLoaderTest, ProductionFileWinsOverEnvironmentWhichWinsOverDevelopmentFile) {
  env.set("RIG_ID", "inherited");
  write_development("RIG_ID=dev\nOTHER=from-dev\n");
  EXPECT_EQ(loader.load_env(), "inherited");
  EXPECT_EQ(env.get("OTHER"), "from-dev");

  write_production("RIG_ID=\"prod-1\"\n");
  EXPECT_EQ(loader.load_env(), "prod-1");
  write_production("RIG_ID=\"prod-2\"\n");
  EXPECT_EQ(loader.load_env(), "prod-2");

  std::filesystem::remove(home.path() / ".quorvant/.env.local");
  EXPECT_EQ(loader.load_env(), "prod-2");  // variables are never removed
}

TEST_F(EnvLoaderTest, UnreadableOrUndecodableFileFails) {
  write_production("RIG_ID=\"\xFF\xFE\"\n");
  EXPECT_THROW(loader.load_env(), std::runtime_error);
}

// Something at an env file's path that is not a readable regular file fails
// the load at once: a FIFO is never opened for a blocking read, which would
// hold the environment lock until a writer came.
TEST_F(EnvLoaderTest, AnEnvFileThatIsNotARegularFileFailsTheLoadAtOnce) {
  const std::filesystem::path production = home.path() / ".quorvant/.env.local";
  const std::filesystem::path development = program.path() / ".env.local";
  std::filesystem::create_directories(home.path() / ".quorvant");
  for (const auto& file : {production, development}) {
    std::filesystem::create_directory(file);
    EXPECT_THROW(loader.load_env(), std::runtime_error) << "a directory at " << file;
    std::filesystem::remove(file);
#ifndef _WIN32
    ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
    EXPECT_THROW(loader.load_env(), std::runtime_error) << "a FIFO at " << file;
    std::filesystem::remove(file);
#endif
  }
  EXPECT_EQ(loader.load_env(), std::nullopt);
}

// A file is read again only when its stamp changed; what it set is applied on
// every load all the same, as a full read would.
TEST_F(EnvLoaderTest, AnEditedFileIsReadAgainAndAnUnchangedOneIsNot) {
  const std::filesystem::path production = home.path() / ".quorvant/.env.local";
  write_production("RIG_ID=\"rig-1\"\n");
  write_development("DEV=1\n");
  // Written an hour ago: a stamp that has settled.
  const auto first_write = std::filesystem::file_time_type::clock::now() - std::chrono::hours(1);
  std::filesystem::last_write_time(production, first_write);
  EXPECT_EQ(loader.load_env(), "rig-1");

  write_production("RIG_ID=\"rig-2\"\n");  // same size, in place
  std::filesystem::last_write_time(production, first_write);
  env.set("RIG_ID", "from-elsewhere");
  EXPECT_EQ(loader.load_env(), "rig-1") << "an unchanged stamp is not read again";

  std::filesystem::last_write_time(production, first_write + std::chrono::seconds(1));
  EXPECT_EQ(loader.load_env(), "rig-2") << "a new write time is an edit";

  std::filesystem::remove(production);
  env.set("DEV", "0");
  EXPECT_EQ(loader.load_env(), "rig-2") << "a removed file sets nothing";
  EXPECT_EQ(env.get("DEV"), "0") << "the development file never overrides";

  write_production("RIG_ID=\"rig-3\"\n");
  EXPECT_EQ(loader.load_env(), "rig-3") << "a file that appears is read";
}

// File times can be coarser than two quick writes (whole seconds on some
// systems): a stamp that has not settled vouches for nothing.
TEST_F(EnvLoaderTest, AFileWrittenJustNowIsReadAgainEvenWithTheSameStamp) {
  const std::filesystem::path production = home.path() / ".quorvant/.env.local";
  write_production("RIG_ID=\"rig-1\"\n");
  // A write time ahead of the clock is as unsettled as one of a moment ago.
  const auto just_now = std::filesystem::file_time_type::clock::now() + std::chrono::hours(1);
  std::filesystem::last_write_time(production, just_now);
  EXPECT_EQ(loader.load_env(), "rig-1");

  write_production("RIG_ID=\"rig-2\"\n");  // same size, same write time
  std::filesystem::last_write_time(production, just_now);
  EXPECT_EQ(loader.load_env(), "rig-2");
}

// A watch the test tells what to say.
struct WatchScript {
  bool watchable = true;
  bool vouching = true;
};

class ScriptedWatch final : public platform::FileChangeWatch {
 public:
  explicit ScriptedWatch(const WatchScript& script) : script_(script) {}
  void restart() override {}
  bool add(const std::filesystem::path&) override { return script_.watchable; }
  bool unchanged() override { return script_.watchable && script_.vouching; }

 private:
  const WatchScript& script_;
};

class WatchedEnvLoaderTest : public EnvLoaderTest {
 protected:
  WatchedEnvLoaderTest()
      : watched(env, program.path(), false, std::make_unique<ScriptedWatch>(script)) {}

  WatchScript script;
  EnvLoader watched;
};

// While the watch vouches, the files are not looked at (an edit it did not
// report is not seen), yet what they set is applied on every load.
TEST_F(WatchedEnvLoaderTest, WhileTheWatchVouchesTheLastLoadIsAppliedAgain) {
  write_production("RIG_ID=\"rig-1\"\n");
  write_development("DEV=1\n");
  EXPECT_EQ(watched.load_env(), "rig-1");

  write_production("RIG_ID=\"rig-two\"\n");
  env.set("RIG_ID", "from-elsewhere");
  env.set("DEV", "0");
  EXPECT_EQ(watched.load_env(), "rig-1");
  EXPECT_EQ(env.get("DEV"), "0") << "the development file never overrides";

  script.vouching = false;
  EXPECT_EQ(watched.load_env(), "rig-two");
}

TEST_F(WatchedEnvLoaderTest, AFailedLoadIsNeverReused) {
  write_production("RIG_ID=\"\xFF\"\n");
  EXPECT_THROW(watched.load_env(), std::runtime_error);
  EXPECT_THROW(watched.load_env(), std::runtime_error);
}

TEST_F(WatchedEnvLoaderTest, WithoutAWatchEveryLoadLooksAtTheFiles) {
  script.watchable = false;
  write_production("RIG_ID=\"rig-1\"\n");
  EXPECT_EQ(watched.load_env(), "rig-1");
  write_production("RIG_ID=\"rig-two\"\n");
  EXPECT_EQ(watched.load_env(), "rig-two");
}

// The config directory follows the home folder, which the development file
// may move (it may set HOME): the production file is then the new one.
TEST_F(WatchedEnvLoaderTest, AMovedConfigDirectoryIsLoadedAfresh) {
  write_production("RIG_ID=\"rig-1\"\n");
  EXPECT_EQ(watched.load_env(), "rig-1");
  TempDir other_home;
  other_home.write(".quorvant/.env.local", "RIG_ID=\"rig-elsewhere\"\n");
  env.set_home(other_home.path());
  EXPECT_EQ(watched.load_env(), "rig-elsewhere");
}

TEST_F(WatchedEnvLoaderTest, AStoredRigIdIsLoadedAfresh) {
  write_production("RIG_ID=\"rig-1\"\nOTHER=kept\n");
  EXPECT_EQ(watched.load_env(), "rig-1");
  watched.store_rig_id("rig-2");
  env.set("RIG_ID", "from-elsewhere");
  EXPECT_EQ(watched.load_env(), "rig-2");
}

TEST_F(EnvLoaderTest, AFailedStoreLeavesNoTemporaryFile) {
  std::filesystem::create_directories(home.path() / ".quorvant/.env.local");
  EXPECT_THROW(loader.store_rig_id("rig-1"), std::runtime_error);
  EXPECT_FALSE(std::filesystem::exists(home.path() / ".quorvant/.env.local.tmp"));
}

TEST_F(EnvLoaderTest, StoreRigIdLeavesOnlyTheRigLine) {
  write_production("OTHER=1\nRIG_ID=old\n");
  loader.store_rig_id("Rig \xC3\xA9 9");
  EXPECT_EQ(home.read(".quorvant/.env.local"), "RIG_ID=\"Rig \xC3\xA9 9\"\n");
  EXPECT_EQ(env.get("RIG_ID"), "Rig \xC3\xA9 9");
  EXPECT_EQ(loader.load_env(), "Rig \xC3\xA9 9");
  EXPECT_FALSE(std::filesystem::exists(home.path() / ".quorvant/.env.local.tmp"));
}

TEST(EnvLoaderWindows, ConfigDirFollowsLocalAppDataAndWritesCrlf) {
  TempDir home;
  FakeEnvironment env(home.path());
  EnvLoader loader(env, home.path(), true);
  EXPECT_EQ(loader.get_config_dir(), home.path() / "AppData" / "Local" / "Quorvant");
  env.set("LOCALAPPDATA", (home.path() / "local").string());
  EXPECT_EQ(loader.get_config_dir(), home.path() / "local" / "Quorvant");
  loader.store_rig_id("r1");
  EXPECT_EQ(home.read("local/Quorvant/.env.local"), "RIG_ID=\"r1\"\r\n");
}

}  // namespace
