#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "core/env_file.h"
#include "core/env_loader.h"
#include "fake_environment.h"
#include "platform/file_stamp.h"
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

TEST_F(EnvLoaderTest, AFailedLoadIsNotKept) {
  write_production("RIG_ID=\"\xFF\"\n");
  EXPECT_THROW(loader.load_env(), std::runtime_error);
  EXPECT_THROW(loader.load_env(), std::runtime_error);
  write_production("RIG_ID=\"rig-1\"\n");
  EXPECT_EQ(loader.load_env(), "rig-1");
}

TEST_F(EnvLoaderTest, AStoredRigIdIsLoadedAfresh) {
  write_production("RIG_ID=\"rig-1\"\nOTHER=kept\n");
  EXPECT_EQ(loader.load_env(), "rig-1");
  loader.store_rig_id("rig-2");
  env.set("RIG_ID", "from-elsewhere");
  EXPECT_EQ(loader.load_env(), "rig-2");
}

// A rig with its own folders: `home` is the user's home, `elsewhere` another
// folder the config directory may come to be in.
struct HandEditRig {
  explicit HandEditRig(std::chrono::nanoseconds settle = platform::kFileStampSettle)
      : env(home.path()), loader(env, program.path(), false, settle) {}

  std::filesystem::path config_dir() const { return home.path() / ".quorvant"; }
  std::filesystem::path production() const { return config_dir() / ".env.local"; }
  void write_production(const std::string& text) const { home.write(".quorvant/.env.local", text); }
  // The config folder made a link to `target` (replacing whatever was there).
  void link_config_dir(const std::filesystem::path& target) const {
    std::filesystem::remove_all(config_dir());
    std::filesystem::create_directory_symlink(target, config_dir());
  }

  TempDir home;
  TempDir program;
  TempDir elsewhere;
  FakeEnvironment env;
  EnvLoader loader;
};

// What a person does to the files between two loads, and the rig id each
// load must give. Every load finds the config folder afresh and reads both
// files, whatever their names, sizes and times say.
struct HandEditCase {
  const char* name;
  std::function<void(HandEditRig&)> before;
  std::function<void(HandEditRig&)> edit;
  std::optional<std::string> first;
  std::optional<std::string> second;
};

std::vector<HandEditCase> hand_edit_cases() {
  namespace fs = std::filesystem;
  // Written an hour ago, and put back to that time after the edit.
  const auto an_hour_ago = fs::file_time_type::clock::now() - std::chrono::hours(1);
  std::vector<HandEditCase> cases = {
      {"an edit of another size",
       [](HandEditRig& rig) { rig.write_production("RIG_ID=\"rig-1\"\n"); },
       [](HandEditRig& rig) { rig.write_production("RIG_ID=\"rig-twenty\"\n"); }, "rig-1",
       "rig-twenty"},
      {"an edit of the same size whose write time is put back",
       [&](HandEditRig& rig) {
         rig.write_production("RIG_ID=\"rig-1\"\n");
         fs::last_write_time(rig.production(), an_hour_ago);
       },
       [&](HandEditRig& rig) {
         rig.write_production("RIG_ID=\"rig-2\"\n");
         fs::last_write_time(rig.production(), an_hour_ago);
       },
       "rig-1", "rig-2"},
      {"a file replaced by a new one of the same name",
       [](HandEditRig& rig) { rig.write_production("RIG_ID=\"rig-1\"\n"); },
       [](HandEditRig& rig) {
         fs::remove(rig.production());
         rig.write_production("RIG_ID=\"rig-2\"\n");
       },
       "rig-1", "rig-2"},
      {"a config folder removed is made again, the last value stays",
       [](HandEditRig& rig) { rig.write_production("RIG_ID=\"rig-1\"\n"); },
       [](HandEditRig& rig) { fs::remove_all(rig.config_dir()); }, "rig-1", "rig-1"},
      {"HOME set by the production file moves the config folder",
       [](HandEditRig& rig) {
         rig.write_production("RIG_ID=\"rig-1\"\nHOME=" + rig.elsewhere.path().string() + "\n");
         rig.elsewhere.write(".quorvant/.env.local", "RIG_ID=\"rig-elsewhere\"\n");
       },
       [](HandEditRig&) {}, "rig-1", "rig-elsewhere"},
      {"a home folder moved by the environment",
       [](HandEditRig& rig) { rig.write_production("RIG_ID=\"rig-1\"\n"); },
       [](HandEditRig& rig) {
         rig.elsewhere.write(".quorvant/.env.local", "RIG_ID=\"rig-elsewhere\"\n");
         rig.env.set_home(rig.elsewhere.path());
       },
       "rig-1", "rig-elsewhere"},
#ifndef _WIN32
      {"a config folder that is a link, re-pointed",
       [](HandEditRig& rig) {
         rig.elsewhere.write("a/.env.local", "RIG_ID=\"rig-a\"\n");
         rig.elsewhere.write("b/.env.local", "RIG_ID=\"rig-b\"\n");
         rig.link_config_dir(rig.elsewhere.path() / "a");
       },
       [](HandEditRig& rig) { rig.link_config_dir(rig.elsewhere.path() / "b"); }, "rig-a", "rig-b"},
      {"a config folder that is a link, replaced by a folder",
       [](HandEditRig& rig) {
         rig.elsewhere.write("a/.env.local", "RIG_ID=\"rig-a\"\n");
         rig.link_config_dir(rig.elsewhere.path() / "a");
       },
       [](HandEditRig& rig) {
         fs::remove(rig.config_dir());
         rig.write_production("RIG_ID=\"rig-real\"\n");
       },
       "rig-a", "rig-real"},
      {"a production file that is a link, re-pointed",
       [](HandEditRig& rig) {
         rig.elsewhere.write("a", "RIG_ID=\"rig-a\"\n");
         rig.elsewhere.write("b", "RIG_ID=\"rig-b\"\n");
         fs::create_directories(rig.config_dir());
         fs::create_symlink(rig.elsewhere.path() / "a", rig.production());
       },
       [](HandEditRig& rig) {
         fs::remove(rig.production());
         fs::create_symlink(rig.elsewhere.path() / "b", rig.production());
       },
       "rig-a", "rig-b"},
#endif
  };
  return cases;
}

// Runs every case with a loader that keeps a text once its change is
// `settle` old; `between` runs between the first load and the edit.
void run_hand_edits(std::chrono::nanoseconds settle,
                    const std::function<void(HandEditRig&)>& between) {
  namespace fs = std::filesystem;
  for (const HandEditCase& row : hand_edit_cases()) {
    SCOPED_TRACE(row.name);
    HandEditRig rig(settle);
    row.before(rig);
    EXPECT_EQ(rig.loader.load_env(), row.first);
    between(rig);
    row.edit(rig);
    EXPECT_EQ(rig.loader.load_env(), row.second);
    EXPECT_TRUE(fs::is_directory(rig.loader.get_config_dir()));
  }
}

TEST(EnvLoaderHandEdits, EveryLoadSeesTheFilesAsTheyAreNow) {
  run_hand_edits(platform::kFileStampSettle, [](HandEditRig&) {});
}

// Waits until the system's file times have moved on (a few milliseconds at
// most), so an edit cannot share a change time with what was loaded before.
void wait_for_a_new_file_time(HandEditRig& rig) {
  const auto scratch = rig.elsewhere.path() / "clock";
  rig.elsewhere.write("clock", "0");
  const std::int64_t first = platform::file_stamp(scratch).change_ns;
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  while (platform::file_stamp(scratch).change_ns == first &&
         std::chrono::steady_clock::now() < give_up) {
    rig.elsewhere.write("clock", "0");
  }
}

// The same edits with every text kept as soon as it is read: the stamps
// alone (which file, its size and times) must tell each edit from the text
// that was loaded, once the file times have moved on.
TEST(EnvLoaderHandEdits, TheStampsAloneSeeEveryEdit) {
  run_hand_edits(std::chrono::nanoseconds(0), wait_for_a_new_file_time);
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

// The loader keeps the production file's path between loads; a LOCALAPPDATA
// that moves (or goes) between two loads is followed at the next one.
TEST(EnvLoaderWindows, EachLoadFollowsLocalAppData) {
  TempDir home;
  FakeEnvironment env(home.path());
  EnvLoader loader(env, home.path() / "program", true);
  home.write("AppData/Local/Quorvant/.env.local", "RIG_ID=home\r\n");
  home.write("one/Quorvant/.env.local", "RIG_ID=one\r\n");
  home.write("two/Quorvant/.env.local", "RIG_ID=two\r\n");
  EXPECT_EQ(loader.load_env(), "home");
  for (const char* folder : {"one", "two", "one"}) {
    env.set("LOCALAPPDATA", (home.path() / folder).string());
    EXPECT_EQ(loader.load_env(), folder);
  }
}

}  // namespace
