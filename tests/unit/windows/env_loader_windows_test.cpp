/*
 * Runs EnvLoader against the real process environment on Windows, with LOCALAPPDATA pointing into
 * a temporary directory whose path holds non-ASCII characters. The tests cover where the config
 * folder lands, a rig id stored and loaded again, and an empty LOCALAPPDATA.
 */
#include <gtest/gtest.h>

#include "core/env_loader.h"
#include "platform/environment.h"
#include "temp_dir.h"

using namespace quorvant;
using namespace quorvant::core;
using namespace quorvant::platform;
using namespace quorvant::testing;

namespace {

namespace fs = std::filesystem;

// The user's folders hold non-ASCII names on many rigs ("C:\Users\José").
constexpr wchar_t kUserFolder[] = L"Jos\u00E9 \u20AC";
const fs::path kLocalFolder = fs::path(kUserFolder) / L"AppData" / L"Local";
constexpr char kRigId[] = "Rig \xC3\xA9t\xC3\xA9 \xF0\x9F\x8F\x81";

std::string utf8(const fs::path& path) {
  // Goes through UTF-8 explicitly, because on Windows the narrow string() of a path may use a code
  // page that cannot hold these characters.
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

// The real process environment, with LOCALAPPDATA (and RIG_ID) put back after.
class EnvLoaderOnWindows : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_local_ = env.get("LOCALAPPDATA");
    saved_rig_ = env.get("RIG_ID");
    // Only names the folder; nothing creates it here, so the loader has to make the missing
    // parents too.
    local = dir.path() / kLocalFolder;
    env.set("LOCALAPPDATA", utf8(local));
  }
  void TearDown() override {
    env.set("LOCALAPPDATA", saved_local_.value_or(""));
    env.set("RIG_ID", saved_rig_.value_or(""));
  }

  TempDir dir;
  ProcessEnvironment env;
  fs::path local;

 private:
  std::optional<std::string> saved_local_;
  std::optional<std::string> saved_rig_;
};

TEST_F(EnvLoaderOnWindows, ConfigDirUnderANonAsciiLocalAppData) {
  EnvLoader loader(env, dir.path(), true);
  EXPECT_EQ(loader.get_config_dir(), local / L"Quorvant");
  EXPECT_TRUE(fs::is_directory(local / L"Quorvant"));
}

TEST_F(EnvLoaderOnWindows, NonAsciiRigIdRoundTripsThroughTheProductionFile) {
  EnvLoader writer(env, dir.path(), true);
  writer.store_rig_id(kRigId);
  EXPECT_EQ(dir.read(kLocalFolder / L"Quorvant" / L".env.local"),
            std::string("RIG_ID=\"") + kRigId + "\"\r\n");

  // A second loader and a stale variable make sure the id comes from the file and replaces what
  // the environment held.
  env.set("RIG_ID", "stale");
  EnvLoader reader(env, dir.path(), true);
  EXPECT_EQ(reader.load_env(), kRigId);
  EXPECT_EQ(env.get("RIG_ID"), kRigId);
}

TEST_F(EnvLoaderOnWindows, EmptyLocalAppDataMeansTheWorkingDirectory) {
  env.set("LOCALAPPDATA", "");
  EnvLoader loader(env, dir.path(), true);
  EXPECT_EQ(loader.get_config_dir(), fs::path("Quorvant"));
  // The loader's folder lands in the working directory, outside the temporary one. remove deletes
  // it only if it is empty, and the error code keeps a failure from throwing.
  std::error_code ignored;
  fs::remove(fs::current_path() / "Quorvant", ignored);
}

}  // namespace
