// How connections are taken: a request that comes after the server has taken
// its connection is answered as one that came with it, and the connections
// that come while a document is built are taken from the backlog of 5
// meanwhile.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

#include "local_api_fixture.h"

using namespace quorvant;
using namespace quorvant::core;
using namespace quorvant::testing;

namespace {

constexpr std::string_view kGetStatus = "GET /status HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";

// A raw variable map whose writing waits until the test lets it go (at most
// 5 s, so that a fault fails the test instead of hanging it): a document's
// build then lasts as long as the test needs.
class HeldMap final : public RawVariableMap {
 public:
  using RawVariableMap::write_json;
  std::optional<Json> get(std::string_view) const override { return std::nullopt; }
  Json to_json() const override { return Json::object(); }
  void write_json(std::string& out, SnapshotTextMemo&) const override {
    std::unique_lock lock(mutex_);
    building_ = true;
    changed_.notify_all();
    changed_.wait_for(lock, std::chrono::seconds(5), [this] { return released_; });
    out += "{}";
  }

  // Waits (at most 5 s) until a build has begun; false when none has.
  bool wait_for_build() const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(5), [this] { return building_; });
  }
  // Lets the build end; true when it was still held.
  bool release() const {
    std::lock_guard lock(mutex_);
    const bool held = !released_;
    released_ = true;
    changed_.notify_all();
    return held;
  }

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  mutable bool building_ = false;
  mutable bool released_ = false;
};

// A poller's request is answered by the same bytes whether it came with its
// connection, after the server had taken it or in pieces.
TEST_F(LocalApiTest, APollersRequestGetsTheSameBytesHoweverLateItComes) {
  snapshots.set_snapshot(Snapshot{std::make_shared<const Json>(Json{{"Speed", 2.5}}),
                                  std::make_shared<const JsonRawVariableMap>(Json{{"Gear", 3}})});
  for (const std::string_view request :
       {kGetStatus, std::string_view("OPTIONS /status HTTP/1.0\r\n\r\n"),
        std::string_view("GET /nowhere HTTP/1.1\r\n\r\n")}) {
    SCOPED_TRACE(request);
    const std::string at_once = round_trip(port, request);
    EXPECT_TRUE(at_once.starts_with("HTTP/1.0 "));
    for (const Cut cut : kEveryCut)
      EXPECT_EQ(round_trip(port, request, cut), at_once) << cut_name(cut);
  }
}

class HeldBuildTest : public LocalApiTest {
 protected:
  HeldBuildTest() : LocalApiTest(patient_limits(64)) {}
  ~HeldBuildTest() override { map->release(); }

  std::shared_ptr<const HeldMap> map = std::make_shared<const HeldMap>();
};

TEST_F(HeldBuildTest, ConnectionsThatComeWhileADocumentIsBuiltAreTakenFromTheBacklogMeanwhile) {
  snapshots.set_snapshot(Snapshot{std::make_shared<const Json>(Json::object()), map});
  RawClient first(port);
  first.send(kGetStatus);
  ASSERT_TRUE(map->wait_for_build());

  // Past the backlog of 5, a connect waits until the server takes one from it.
  std::vector<std::unique_ptr<RawClient>> meanwhile;
  for (int i = 0; i < 12; ++i) meanwhile.push_back(std::make_unique<RawClient>(port));
  EXPECT_TRUE(map->release()) << "the connects waited for the build";

  EXPECT_EQ(split_answer(first.read_to_close()).status_line, "HTTP/1.0 200 OK");
  for (auto& client : meanwhile) {
    client->send(kGetStatus);
    EXPECT_EQ(split_answer(client->read_to_close()).status_line, "HTTP/1.0 200 OK");
  }
}

}  // namespace
