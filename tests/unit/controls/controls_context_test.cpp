#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "controls/controls.h"
#include "controls_file_bytes.h"
#include "core/json_writer.h"
#include "fake_environment.h"
#include "recording_log_sink.h"
#include "temp_dir.h"

using namespace quorvant;
using namespace quorvant::controls;
using namespace quorvant::core;
using namespace quorvant::testing;

namespace fs = std::filesystem;

namespace {

constexpr const char* kDocuments = "Documents/iRacing/controls.cfg";
constexpr const char* kOneDrive = "OneDrive/Documents/iRacing/controls.cfg";
constexpr const char* kLoaded =
    "INFO:Plexaro-Controls:Successfully loaded dynamic keybindings from controls.cfg";
constexpr const char* kNotFound =
    "WARNING:Plexaro-Controls:controls.cfg not found, using default keybindings.";
constexpr const char* kDefaults =
    R"({"reset_car": ["escape"], "ignition": ["i"], "starter": ["s"], "recentre_vr": [";"]})";

class ControlsContextTest : public ::testing::Test {
 protected:
  ControlsContextTest() { env.set("USERPROFILE", profile.path().string()); }

  ControlsContext& create() {
    controls.emplace(env, Logger(sink, kControlsLogger));
    return *controls;
  }
  std::string table() const { return to_json_text(controls->bindings()->json()); }

  // Rewrites the file and moves its modification time by `seconds` from the
  // last one, so the change is seen whatever the file system's resolution.
  void rewrite(const std::string& content, int seconds = 10, const char* where = kDocuments) {
    const fs::path file = profile.path() / where;
    const auto before = fs::last_write_time(file);
    profile.write(where, content);
    fs::last_write_time(file, before + std::chrono::seconds(seconds));
  }

  TempDir profile;
  FakeEnvironment env{"/nonexistent-home"};
  RecordingLogSink sink;
  std::optional<ControlsContext> controls;
};

TEST_F(ControlsContextTest, NoFileGivesTheDefaultsWithOneWarningAndIsNeverLookedForAgain) {
  auto& context = create();
  EXPECT_EQ(table(), kDefaults);
  EXPECT_EQ(sink.lines(), std::vector<std::string>{kNotFound});
  EXPECT_FALSE(context.cfg_path());

  profile.write(kDocuments, binding("Ignition", kCtrl | 73));
  context.check_updates();
  EXPECT_EQ(table(), kDefaults);
  EXPECT_EQ(sink.lines().size(), 1u);
}

TEST_F(ControlsContextTest, ReadsEachActionFromTheFileAndKeepsDefaultsForTheRest) {
  profile.write(kDocuments, "\x01\x02junk" + binding("Ignition", kCtrl | 73) + "more junk");
  auto& context = create();
  EXPECT_EQ(context.cfg_path(), profile.path() / kDocuments);
  EXPECT_EQ(
      table(),
      R"({"reset_car": ["escape"], "ignition": ["ctrl", "i"], "starter": ["s"], "recentre_vr": [";"]})");
  EXPECT_EQ(sink.lines(), std::vector<std::string>{kLoaded});
}

TEST_F(ControlsContextTest, AllFourActionsWithTheirSearchNames) {
  profile.write(kDocuments, binding("RunActiveReset", kShift | 82) + binding("Ignition", 73) +
                                binding("Starter", kAlt | 83) + binding("RecenterVR", 186));
  create();
  EXPECT_EQ(
      table(),
      R"({"reset_car": ["shift", "r"], "ignition": ["i"], "starter": ["alt", "s"], "recentre_vr": ["186"]})");
  EXPECT_EQ(controls->bindings()->chord(BindingAction::reset_car), (KeyChord{"shift", "r"}));
}

TEST_F(ControlsContextTest, AFileWithoutAnyBindingStillLogsTheSuccessLine) {
  profile.write(kDocuments, std::string("\0\0\0garbage\xff\xfe", 12));
  create();
  EXPECT_EQ(table(), kDefaults);
  EXPECT_EQ(sink.lines(), std::vector<std::string>{kLoaded});
}

TEST_F(ControlsContextTest, TheDocumentsFolderComesBeforeOneDrive) {
  profile.write(kOneDrive, binding("Starter", 84));
  {
    create();
    EXPECT_EQ(controls->cfg_path(), profile.path() / kOneDrive);
    EXPECT_EQ(controls->bindings()->chord(BindingAction::starter), KeyChord{"t"});
  }
  profile.write(kDocuments, binding("Starter", 85));
  create();
  EXPECT_EQ(controls->cfg_path(), profile.path() / kDocuments);
  EXPECT_EQ(controls->bindings()->chord(BindingAction::starter), KeyChord{"u"});
}

TEST(ControlsContextProfile, ALeadingTildeIsTheHomeFolderAndNoProfileMeansTheWorkingFolder) {
  TempDir home;
  home.write(kDocuments, binding("Starter", 84));
  FakeEnvironment env{home.path()};
  RecordingLogSink sink;
  env.set("USERPROFILE", "~");
  EXPECT_EQ(ControlsContext(env, Logger(sink, kControlsLogger)).cfg_path(),
            home.path() / kDocuments);

  home.write("user/" + std::string(kOneDrive), binding("Starter", 84));
  env.set("USERPROFILE", "~/user");
  EXPECT_EQ(ControlsContext(env, Logger(sink, kControlsLogger)).cfg_path(),
            home.path() / "user" / kOneDrive);

  FakeEnvironment unset{home.path()};
  const fs::path previous = fs::current_path();
  fs::current_path(home.path());
  const auto found = ControlsContext(unset, Logger(sink, kControlsLogger)).cfg_path();
  fs::current_path(previous);
  EXPECT_EQ(found, fs::path(kDocuments));
}

TEST_F(ControlsContextTest, ReloadsWhenTheTimeChangesEitherWayAndStartsFromTheDefaults) {
  profile.write(kDocuments, binding("Ignition", kCtrl | 73) + binding("Starter", 84));
  auto& context = create();
  sink.clear();

  context.check_updates();  // unchanged: no read, no line
  EXPECT_TRUE(sink.lines().empty());

  rewrite(binding("Ignition", kAlt | 73));
  context.check_updates();
  EXPECT_EQ(
      table(),
      R"({"reset_car": ["escape"], "ignition": ["alt", "i"], "starter": ["s"], "recentre_vr": [";"]})");
  EXPECT_EQ(sink.lines(), std::vector<std::string>{kLoaded});

  rewrite(binding("Ignition", kShift | 73), -100);  // the time moves backwards
  context.check_updates();
  EXPECT_EQ(context.bindings()->chord(BindingAction::ignition), (KeyChord{"shift", "i"}));
  EXPECT_EQ(sink.lines().size(), 2u);
}

TEST_F(ControlsContextTest, AnUnchangedFileKeepsItsTableOnADirectLoad) {
  profile.write(kDocuments, binding("Ignition", kCtrl | 73));
  auto& context = create();
  context.load_bindings();
  EXPECT_EQ(context.bindings()->chord(BindingAction::ignition), (KeyChord{"ctrl", "i"}));
}

TEST_F(ControlsContextTest, ADeletedFileKeepsTheTableSilentlyUntilANewOneAppears) {
  profile.write(kDocuments, binding("Ignition", kCtrl | 73));
  auto& context = create();
  const auto loaded_time = *context.last_mtime();
  sink.clear();

  fs::remove(profile.path() / kDocuments);
  context.check_updates();
  EXPECT_EQ(context.bindings()->chord(BindingAction::ignition), (KeyChord{"ctrl", "i"}));
  EXPECT_TRUE(sink.lines().empty());
  EXPECT_EQ(context.cfg_path(), profile.path() / kDocuments);

  profile.write(kDocuments, binding("Ignition", kAlt | 73));
  fs::last_write_time(profile.path() / kDocuments, loaded_time + std::chrono::seconds(5));
  context.check_updates();
  EXPECT_EQ(context.bindings()->chord(BindingAction::ignition), (KeyChord{"alt", "i"}));
  EXPECT_EQ(sink.lines(), std::vector<std::string>{kLoaded});
}

TEST_F(ControlsContextTest, AFileThatCannotBeReadGivesOneErrorAndTheDefaultsUntilItsTimeChanges) {
  const fs::path file = profile.write(kDocuments, binding("Ignition", kCtrl | 73));
  fs::last_write_time(file, fs::file_time_type::clock::now() - std::chrono::hours(1));
  auto& context = create();
  const auto loaded_time = *context.last_mtime();
  sink.clear();

  // A directory where the file was (with a time of now, unlike the file's):
  // its time can be taken, its bytes not.
  fs::remove(file);
  fs::create_directory(file);
  context.check_updates();
  EXPECT_EQ(table(), kDefaults);
  ASSERT_EQ(sink.lines().size(), 1u);
  EXPECT_TRUE(sink.lines()[0].starts_with("ERROR:Plexaro-Controls:Failed to parse controls.cfg: "))
      << sink.lines()[0];

  context.check_updates();  // same time: not tried again
  EXPECT_EQ(sink.lines().size(), 1u);

  fs::remove(file);
  profile.write(kDocuments, binding("Ignition", kAlt | 73));
  fs::last_write_time(file, loaded_time + std::chrono::seconds(9));
  context.check_updates();
  EXPECT_EQ(context.bindings()->chord(BindingAction::ignition), (KeyChord{"alt", "i"}));
}

#ifndef _WIN32
// Opening a FIFO for reading would wait for a writer and stall the main loop.
TEST_F(ControlsContextTest, AFifoAtThePathIsRefusedAtOnceWithTheDefaults) {
  const fs::path file = profile.path() / kDocuments;
  fs::create_directories(file.parent_path());
  ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
  create();
  EXPECT_EQ(table(), kDefaults);
  ASSERT_EQ(sink.lines().size(), 1u);
  EXPECT_TRUE(sink.lines()[0].starts_with("ERROR:Plexaro-Controls:Failed to parse controls.cfg: "))
      << sink.lines()[0];
}
#endif

// The record takes the table as its written text; a reader of the record must
// see the same bytes as from the table itself, defaults and loaded alike.
TEST_F(ControlsContextTest, TheWrittenTableIsTheTablesText) {
  profile.write(kDocuments, binding("Ignition", kCtrl | 73) + binding("Starter", 84));
  auto& context = create();
  EXPECT_EQ(to_json_text(context.bindings()->written()), table());
  EXPECT_NE(table(), kDefaults);
  const BindingTable defaults(BindingTable::default_chords());
  EXPECT_EQ(to_json_text(defaults.written()), kDefaults);
}

TEST_F(ControlsContextTest, AReaderKeepsTheTableItTookWhileLoadsReplaceIt) {
  profile.write(kDocuments, binding("Ignition", kCtrl | 73) + binding("Starter", 84));
  auto& context = create();
  const auto held = context.bindings();
  const auto held_json = context.bindings_json();

  std::atomic<bool> done = false;
  std::thread reader([&] {
    while (!done) {
      // Each table read is whole: the file's ignition always comes with its
      // starter, the defaults with theirs.
      const auto table = context.bindings();
      const bool from_file = table->chord(BindingAction::ignition).size() == 2;
      EXPECT_EQ(table->chord(BindingAction::starter), from_file ? KeyChord{"t"} : KeyChord{"s"});
    }
  });
  for (int i = 1; i <= 20; ++i) {
    rewrite(
        i % 2 ? binding("Ignition", 73) : binding("Ignition", kAlt | 73) + binding("Starter", 84),
        i);
    context.check_updates();
  }
  done = true;
  reader.join();

  EXPECT_EQ(held->chord(BindingAction::ignition), (KeyChord{"ctrl", "i"}));
  EXPECT_EQ(
      to_json_text(*held_json),
      R"({"reset_car": ["escape"], "ignition": ["ctrl", "i"], "starter": ["t"], "recentre_vr": [";"]})");
}

}  // namespace
