// The venue key: with one set, the writes need it; the reads and every other
// answer stay as they are.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <functional>
#include <string>

#include "core/api_key.h"
#include "local_api_fixture.h"

#ifndef _WIN32
#include <sys/stat.h>
#endif

using namespace quorvant;
using namespace quorvant::core;
using namespace quorvant::testing;

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

constexpr std::string_view kKey = "venue-key-0123456789";
const std::string kStandardHeaders =
    "Server: QuorvantDaemon\r\nDate: Tue, 14 Nov 2023 22:13:20 GMT\r\n";

// A POST of `body` to `target` with `authorization`, each a whole header line.
std::string write_request(std::string_view target, std::string_view body,
                          std::string_view authorization) {
  return std::string("POST ") + std::string(target) +
         " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: " + std::to_string(body.size()) + "\r\n" +
         std::string(authorization) + "\r\n" + std::string(body);
}

class VenueKeyTest : public LocalApiTest {
 protected:
  void set_key() { ApiKeyFile(loader).store(std::string(kKey)); }
  std::filesystem::path key_file() { return home.path() / ".quorvant" / "api-key"; }

  RawAnswer command(std::string_view authorization) {
    return split_answer(
        round_trip(port, write_request("/command", R"({"command": "reset_car"})", authorization)));
  }
  int commands_run() { return workers.run_all(); }
};

TEST_F(VenueKeyTest, WithoutAKeyCredentialsChangeNothing) {
  for (const char* line : {"", "Authorization: Bearer anything-at-all-123\r\n"}) {
    EXPECT_EQ(command(line).body, R"({"success": true})") << line;
  }
  EXPECT_EQ(commands_run(), 2);
}

TEST_F(VenueKeyTest, AWriteRunsOnlyWithTheKeyInOneBearerLine) {
  set_key();
  const std::string key(kKey);
  std::string upper = key;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const struct {
    std::string lines;
    bool runs;
  } cases[] = {
      {"Authorization: Bearer " + key + "\r\n", true},
      {"authorization: bearer " + key + "\r\n", true},  // names and schemes ignore case
      {"Authorization: Bearer   " + key + "\r\n", true},
      {"", false},
      {"Authorization: Bearer venue-key-0123456780\r\n", false},
      {"Authorization: Bearer " + key.substr(0, key.size() - 1) + "\r\n", false},
      {"Authorization: Bearer " + key + "0\r\n", false},
      {"Authorization: Basic dmVudWU6dmVudWUta2V5LTAxMjM0NTY3ODk=\r\n", false},
      {"Authorization: " + key + "\r\n", false},
      {"Authorization: Bearer " + upper + "\r\n", false},
      {"Authorization: Bearer " + key + " \r\n", false},
      {"Authorization: Bearer\r\n", false},
      {"Authorization: Bearer " + key + "\r\nAuthorization: Bearer " + key + "\r\n", false},
      {"X-Authorization: Bearer " + key + "\r\n", false},
  };
  for (const auto& c : cases) {
    clock.advance(10);  // slower than guessing: no refusal for the address
    const RawAnswer answer = command(c.lines);
    if (c.runs) {
      EXPECT_EQ(answer.body, R"({"success": true})") << c.lines;
      EXPECT_EQ(commands_run(), 1) << c.lines;
    } else {
      EXPECT_EQ(answer.status_line, "HTTP/1.0 401 Unauthorized") << c.lines;
      EXPECT_EQ(commands_run(), 0) << c.lines;
    }
  }
}

TEST_F(VenueKeyTest, TheRefusalSaysWhyAndNamesTheScheme) {
  set_key();
  EXPECT_EQ(round_trip(port, write_request("/command", R"({"command": "reset_car"})", "")),
            "HTTP/1.0 401 Unauthorized\r\n" + kStandardHeaders +
                "WWW-Authenticate: Bearer realm=\"quorvant\"\r\n"
                "Content-Type: application/json\r\nAccess-Control-Allow-Origin: *\r\n\r\n"
                R"({"error": "this rig needs its venue key: send \"Authorization: Bearer KEY\""})");
  const RawAnswer wrong = command("Authorization: Bearer not-the-venue-key-at-all\r\n");
  EXPECT_EQ(wrong.body, R"({"error": "the venue key is wrong"})");
  EXPECT_THAT(wrong.body + reported_errors(), ::testing::Not(HasSubstr("not-the-venue")));
  EXPECT_THAT(log.lines(), IsEmpty());
}

TEST_F(VenueKeyTest, ARefusalReadsNoBody) {
  set_key();
  // The head promises a body that never comes: the answer does not wait for it.
  const std::string head =
      "POST /setup HTTP/1.1\r\nHost: x\r\nContent-Length: 60000\r\n\r\n{\"rigId\":";
  EXPECT_EQ(split_answer(round_trip(port, head)).status_line, "HTTP/1.0 401 Unauthorized");
  EXPECT_EQ(env.get("RIG_ID"), std::nullopt);
}

TEST_F(VenueKeyTest, ASetupWithTheKeyIsStoredAndTheKeyOutlivesIt) {
  set_key();
  const std::string authorization = "Authorization: Bearer " + std::string(kKey) + "\r\n";
  EXPECT_EQ(split_answer(
                round_trip(port, write_request("/setup", R"({"rigId": "rig-7"})", authorization)))
                .body,
            R"({"success": true})");
  EXPECT_EQ(home.read(kProductionFile), "RIG_ID=\"rig-7\"\n");
  EXPECT_EQ(split_answer(round_trip(port, write_request("/setup", R"({"rigId": "rig-8"})", "")))
                .status_line,
            "HTTP/1.0 401 Unauthorized");
  EXPECT_EQ(home.read(kProductionFile), "RIG_ID=\"rig-7\"\n");
}

TEST_F(VenueKeyTest, ThePreflightAllowsTheHeaderOnlyWhileAKeyIsSet) {
  const auto preflight = [&](Cut cut) {
    return split_answer(round_trip(port, "OPTIONS /command HTTP/1.1\r\nHost: x\r\n\r\n", cut))
        .header("Access-Control-Allow-Headers");
  };
  for (const Cut cut : kEveryCut) {
    EXPECT_EQ(preflight(cut), "X-Requested-With, Content-type") << cut_name(cut);
  }
  set_key();
  for (const Cut cut : kEveryCut) {
    EXPECT_EQ(preflight(cut), "X-Requested-With, Content-type, Authorization") << cut_name(cut);
  }
  ApiKeyFile(loader).clear();
  EXPECT_EQ(preflight(Cut::whole_before_accept), "X-Requested-With, Content-type");
}

TEST_F(VenueKeyTest, ReadsStayOpen) {
  set_key();
  EXPECT_EQ(get_answer("/status").status_line, "HTTP/1.0 200 OK");
}

TEST_F(VenueKeyTest, TenFailuresInAMinuteRefuseTheAddressForAMinute) {
  set_key();
  const std::string right = "Authorization: Bearer " + std::string(kKey) + "\r\n";
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(command("Authorization: Bearer wrong-guess-000000" + std::to_string(i) + "\r\n")
                  .status_line,
              "HTTP/1.0 401 Unauthorized");
    clock.advance(5);
  }
  const RawAnswer refused = command(right);  // even the right key, while refused
  EXPECT_EQ(refused.status_line, "HTTP/1.0 429 Too Many Requests");
  EXPECT_EQ(refused.header("Retry-After"), "60");
  EXPECT_EQ(commands_run(), 0);
  EXPECT_THAT(log.lines(),
              ElementsAre(HasSubstr("10 writes without the venue key from 127.0.0.1")));
  EXPECT_THAT(log.lines()[0], ::testing::Not(HasSubstr("wrong-guess")));
  clock.advance(56);
  EXPECT_EQ(command(right).body, R"({"success": true})");
  EXPECT_EQ(commands_run(), 1);
}

TEST_F(VenueKeyTest, FailuresSpreadOverMoreThanAMinuteAreNotRefused) {
  set_key();
  for (int i = 0; i < 30; ++i) {
    EXPECT_EQ(command("").status_line, "HTTP/1.0 401 Unauthorized") << i;
    clock.advance(7);
  }
}

TEST_F(VenueKeyTest, AKeyFileThatCannotBeReadLocksTheWrites) {
  const std::string authorization = "Authorization: Bearer " + std::string(kKey) + "\r\n";
  const auto make_folder = [&] { std::filesystem::create_directories(key_file()); };
  const auto make_large = [&] { home.write(".quorvant/api-key", std::string(8 << 20, 'k')); };
  const auto make_short = [&] { home.write(".quorvant/api-key", "short\n"); };
#ifndef _WIN32
  const auto make_fifo = [&] {
    std::filesystem::create_directories(key_file().parent_path());
    ASSERT_EQ(::mkfifo(key_file().c_str(), 0600), 0);
  };
#endif
  const struct {
    const char* name;
    std::function<void()> make;
  } cases[] = {
      {"a folder", make_folder},
      {"an 8 MB file", make_large},
      {"a short key", make_short},
#ifndef _WIN32
      {"a FIFO", make_fifo},
#endif
  };
  for (const auto& c : cases) {
    std::filesystem::remove_all(key_file());
    log.clear();
    c.make();
    for (int i = 0; i < 2; ++i) {
      const RawAnswer answer = command(authorization);
      EXPECT_EQ(answer.status_line, "HTTP/1.0 503 Service Unavailable") << c.name;
      EXPECT_THAT(answer.body, HasSubstr("venue key")) << c.name;
    }
    EXPECT_EQ(commands_run(), 0) << c.name;
    EXPECT_THAT(log.lines(), ElementsAre(HasSubstr("writes on the local API are refused")))
        << c.name;  // once, not per request
  }
}

}  // namespace
