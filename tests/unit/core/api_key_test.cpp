#include "core/api_key.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "fake_environment.h"
#include "temp_dir.h"

using namespace quorvant;
using namespace quorvant::core;
using namespace quorvant::testing;

namespace {

TEST(ApiKeyRules, AKeyIsSixteenToTwoHundredFiftySixPrintableCharactersWithoutSpaces) {
  const struct {
    std::string key;
    bool acceptable;
  } cases[] = {
      {"0123456789abcdef", true},
      {std::string(256, '~'), true},
      {"!\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~", true},
      {"0123456789abcde", false},
      {std::string(257, 'a'), false},
      {"0123456789 abcdef", false},
      {"0123456789abcdef\t", false},
      {"0123456789abcdef\n", false},
      {"0123456789abcd\xC3\xA9", false},
      {std::string("0123456789abcdef\0", 17), false},
      {"", false},
  };
  for (const auto& c : cases) {
    const auto problem = api_key_problem(c.key);
    EXPECT_EQ(!problem.has_value(), c.acceptable) << c.key;
    if (problem && c.key.size() > 3) {
      EXPECT_EQ(problem->find(c.key), std::string::npos) << "the reason quotes the key";
    }
  }
}

TEST(ApiKeyRules, SameKeyIsExactEquality) {
  const std::string key = "venue-key-0123456789";
  EXPECT_TRUE(same_key(key, key));
  for (const std::string& other : {std::string(), std::string("v"), key + "0", key.substr(1),
                                   std::string("Venue-key-0123456789"),
                                   std::string("venue-key-0123456789venue-key-0123456789")}) {
    EXPECT_FALSE(same_key(other, key)) << other;
  }
}

class ApiKeyFileTest : public ::testing::Test {
 protected:
  TempDir home;
  TempDir program_dir;
  FakeEnvironment env{home.path()};
  EnvLoader loader{env, program_dir.path(), false};
  ApiKeyFile file{loader};
};

TEST_F(ApiKeyFileTest, StoredReadAndCleared) {
  EXPECT_EQ(file.read().kind, ApiKeyState::Kind::none);
  file.store("venue-key-0123456789");
  const ApiKeyState stored = file.read();
  EXPECT_EQ(stored.kind, ApiKeyState::Kind::key);
  EXPECT_EQ(stored.key, "venue-key-0123456789");
  EXPECT_EQ(home.read(".quorvant/api-key"), "venue-key-0123456789\n");
#ifndef _WIN32
  struct stat info {};
  ASSERT_EQ(::stat(file.path().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
#endif
  EXPECT_TRUE(file.clear());
  EXPECT_EQ(file.read().kind, ApiKeyState::Kind::none);
  EXPECT_FALSE(file.clear());
}

TEST_F(ApiKeyFileTest, AHandWrittenFileMayEndInEitherLineEnd) {
  for (const char* text :
       {"venue-key-0123456789", "venue-key-0123456789\n", "venue-key-0123456789\r\n"}) {
    home.write(".quorvant/api-key", text);
    const ApiKeyState state = file.read();
    EXPECT_EQ(state.kind, ApiKeyState::Kind::key) << text;
    EXPECT_EQ(state.key, "venue-key-0123456789") << text;
  }
}

TEST_F(ApiKeyFileTest, AnythingElseIsUnusableAndItsReasonNeverQuotesIt) {
  for (const std::string& text :
       {std::string("short-key\n"), std::string("venue-key-0123456789\n\n"),
        std::string("venue-key 0123456789\n"), std::string(), std::string(5000, 'k')}) {
    home.write(".quorvant/api-key", text);
    const ApiKeyState state = file.read();
    EXPECT_EQ(state.kind, ApiKeyState::Kind::unusable) << text.size();
    EXPECT_TRUE(state.key.empty());
    if (!text.empty()) {
      EXPECT_EQ(state.problem.find(text.substr(0, 9)), std::string::npos);
    }
  }
  std::filesystem::remove(file.path());
  std::filesystem::create_directories(file.path());
  EXPECT_EQ(file.read().kind, ApiKeyState::Kind::unusable);
}

}  // namespace
