/*
 * Checks ProcessEnvironment on Windows by setting variables and reading them back through the same
 * object. The cases cover UTF-8 text, length limits, empty against missing values, names differing
 * in case, refused input and the home directory.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/environment.h"

using namespace quorvant;
using namespace quorvant::platform;

namespace {

// Names no other test or Wine itself uses.
constexpr char kName[] = "QUORVANT_WINDOWS_ENV_TEST";

TEST(ProcessEnvironmentWindows, SetValuesReadBackAsTheyWereWritten) {
  ProcessEnvironment env;
  const std::string cases[] = {
      "rig-7",
      "Rig \xC3\xA9t\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8F\x81",  // é, €, and one outside the BMP
      std::string(32766, 'x'),                                // the longest Windows keeps
      "",                                                     // empty stays set
  };
  // Every pass reuses one name, so the last must replace 32766 characters with an empty value that
  // still reads as set.
  for (const auto& value : cases) {
    env.set(kName, value);
    EXPECT_EQ(env.get(kName), value);
  }
}

TEST(ProcessEnvironmentWindows, MissingIsNoneAndEmptyIsEmpty) {
  ProcessEnvironment env;
  EXPECT_EQ(env.get("QUORVANT_WINDOWS_ENV_NEVER_SET"), std::nullopt);
  env.set("QUORVANT_WINDOWS_ENV_EMPTY", "");
  // An optional holding an empty string is not equal to nullopt, so reading the empty value as
  // missing fails here.
  EXPECT_EQ(env.get("QUORVANT_WINDOWS_ENV_EMPTY"), std::string());
}

TEST(ProcessEnvironmentWindows, NamesIgnoreCaseAsWindowsDoes) {
  ProcessEnvironment env;
  env.set("Quorvant_Mixed_Case", "one");
  EXPECT_EQ(env.get("QUORVANT_MIXED_CASE"), "one");
}

TEST(ProcessEnvironmentWindows, RefusesWhatCannotBeAVariable) {
  ProcessEnvironment env;
  EXPECT_THROW(env.set("", "x"), std::runtime_error);
  EXPECT_THROW(env.set("A=B", "x"), std::runtime_error);
  EXPECT_THROW(env.set(kName, "\xFF\xFE not UTF-8"), std::runtime_error);
  EXPECT_THROW(env.set(kName, std::string(32767, 'x')), std::runtime_error);  // would come back cut
  // Reading under a name that is not UTF-8 gives none, whereas setting such a value throws.
  EXPECT_EQ(env.get("\xFF"), std::nullopt);
}

TEST(ProcessEnvironmentWindows, HomeIsTheUserProfile) {
  ProcessEnvironment env;
  const auto saved = env.get("USERPROFILE");
  env.set("USERPROFILE", "C:\\Users\\Jos\xC3\xA9");
  // The UTF-8 bytes C3 A9 must arrive as the single wide character U+00E9. EXPECT lets a mismatch
  // continue to the restore below.
  EXPECT_EQ(env.home_directory(), std::filesystem::path(L"C:\\Users\\Jos\u00E9"));
  env.set("USERPROFILE", saved.value_or(""));
}

}  // namespace
