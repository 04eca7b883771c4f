// POST /setup: the rig id, in the environment and the production env file.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "local_api_fixture.h"

using namespace quorvant;
using namespace quorvant::testing;

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

TEST_F(LocalApiTest, SetupStoresTheRigIdAsTheFilesOnlyLine) {
  // Both old lines must go: setup replaces the file rather than editing it, so OTHER=1 does not
  // survive, and the extra member "x" in the request is ignored.
  home.write(kProductionFile, "OTHER=1\nRIG_ID=\"old\"\n");
  EXPECT_EQ(round_trip(port, request_with_body("POST", "/setup", R"({"rigId": "rig-42", "x": 1})")),
            "HTTP/1.0 200 OK\r\nServer: QuorvantDaemon\r\nDate: Tue, 14 Nov 2023 22:13:20 GMT\r\n"
            "Content-Type: application/json\r\nAccess-Control-Allow-Origin: *\r\n\r\n"
            R"({"success": true})");
  EXPECT_EQ(home.read(kProductionFile), "RIG_ID=\"rig-42\"\n");
  EXPECT_EQ(env.get("RIG_ID"), "rig-42");
  EXPECT_THAT(log.lines(),
              ElementsAre("INFO:Plexaro-Daemon:Local Rig ID Setup successful: rig-42"));
  EXPECT_THAT(get_answer("/status").body, HasSubstr(R"("rig_id": "rig-42")"));
}

TEST_F(LocalApiTest, ARigIdOutsideAsciiIsStoredInUtf8AndReadBack) {
  EXPECT_EQ(post("/setup", R"({"rigId": "Rig \u00e9 \ud83c\udfc1"})").status_line,
            "HTTP/1.0 200 OK");
  EXPECT_EQ(home.read(kProductionFile), "RIG_ID=\"Rig \xC3\xA9 \xF0\x9F\x8F\x81\"\n");
  EXPECT_EQ(loader.load_env(), "Rig \xC3\xA9 \xF0\x9F\x8F\x81");
  EXPECT_THAT(get_answer("/status").body, HasSubstr(R"("rig_id": "Rig \u00e9 \ud83c\udfc1")"));
}

TEST_F(LocalApiTest, AFalsyOrUnacceptableRigIdIsAnswered400AndChangesNothing) {
  home.write(kProductionFile, "RIG_ID=\"kept\"\n");
  env.set("RIG_ID", "kept");
  // Compared with the complete answer, so a body or a Content-Type header would fail the test too.
  const std::string bare_400 =
      "HTTP/1.0 400 Bad Request\r\nServer: QuorvantDaemon\r\nDate: Tue, 14 Nov 2023 22:13:20 "
      "GMT\r\n\r\n";
  // Three kinds of refusal: a rigId that is missing or falsy (the key is case-sensitive, so
  // "rigid" counts as missing), one holding a quote or backslash, and one holding a control
  // character, which includes 0x7F and the range from 0x80 to 0x9F.
  for (const char* body :
       {"{}", R"({"rigId": ""})", R"({"rigId": null})", R"({"rigId": false})", R"({"rigId": 0})",
        R"({"rigId": []})", R"({"rigId": {}})", R"({"rigid": "lowercase"})", R"({"rigId": "a\"b"})",
        R"({"rigId": "a\\b"})", R"({"rigId": "a\nb"})", R"({"rigId": "a\rb"})",
        R"({"rigId": "a\tb"})", R"({"rigId": "a\u0000b"})", R"({"rigId": "a\u007fb"})",
        R"({"rigId": "a\u0085b"})", R"({"rigId": "a\u009fb"})"}) {
    EXPECT_EQ(round_trip(port, request_with_body("POST", "/setup", body)), bare_400) << body;
  }
  EXPECT_EQ(home.read(kProductionFile), "RIG_ID=\"kept\"\n");
  EXPECT_EQ(env.get("RIG_ID"), "kept");
  EXPECT_THAT(log.lines(), IsEmpty());
}

TEST_F(LocalApiTest, ANonStringRigIdOrABadBodyIsAnswered500AndLogged) {
  home.write(kProductionFile, "RIG_ID=\"kept\"\n");
  using namespace std::string_literals;
  for (const std::string& body :
       {R"({"rigId": 5})"s, R"({"rigId": true})"s, R"({"rigId": ["x"]})"s,
        R"({"rigId": {"a": 1}})"s, "not json"s, R"(["rigId"])"s, ""s,
        "{\"rigId\": \"rig-9\"}\0junk"s, "\xEF\xBB\xBF{\"rigId\": \"rig-9\"}"s}) {
    for (const Cut cut : kEveryCut) {
      SCOPED_TRACE(cut_name(cut));
      log.clear();
      const RawAnswer answer =
          split_answer(round_trip(port, request_with_body("POST", "/setup", body), cut));
      EXPECT_EQ(answer.status_line, "HTTP/1.0 500 Internal Server Error") << body;
      EXPECT_EQ(answer.body, "");
      ASSERT_EQ(log.lines().size(), 1u) << body;
      EXPECT_TRUE(log.lines()[0].starts_with("ERROR:Plexaro-Daemon:Error handling local setup: "))
          << log.lines()[0];
    }
  }
  EXPECT_EQ(home.read(kProductionFile), "RIG_ID=\"kept\"\n");
  EXPECT_EQ(env.get("RIG_ID"), std::nullopt);
}

TEST_F(LocalApiTest, ANonStringRigIdSaysSo) {
  post("/setup", R"({"rigId": 42})");
  EXPECT_THAT(
      log.lines(),
      ElementsAre("ERROR:Plexaro-Daemon:Error handling local setup: rigId is not a string"));
}

TEST_F(LocalApiTest, AFailedSetupWriteLeavesTheOldFileWhole) {
  // The second line tells an untouched file from a rewritten one, because a successful setup
  // leaves only the RIG_ID line.
  home.write(kProductionFile, "RIG_ID=\"old\"\nOTHER=1\n");
  // The temporary file cannot be created: a directory holds its name.
  std::filesystem::create_directories(home.path() / ".quorvant/.env.local.tmp");
  const RawAnswer answer = post("/setup", R"({"rigId": "new"})");
  EXPECT_EQ(answer.status_line, "HTTP/1.0 500 Internal Server Error");
  EXPECT_EQ(log.count("ERROR:Plexaro-Daemon:Error handling local setup: "), 1u);
  EXPECT_EQ(log.count("successful"), 0u);
  EXPECT_EQ(home.read(kProductionFile), "RIG_ID=\"old\"\nOTHER=1\n");
  // The new id was in force only until the next load brought back the file's.
  EXPECT_THAT(get_answer("/status").body, HasSubstr(R"("rig_id": "old")"));
}

}  // namespace
