#include "local_api/status/snapshot_json_cache.h"

#include <gtest/gtest.h>

#include <atomic>

using namespace quorvant;
using namespace quorvant::core;
using namespace quorvant::local_api;

namespace {

// A raw map that counts how often it is written.
class CountingRawMap final : public RawVariableMap {
 public:
  explicit CountingRawMap(std::string text) : text_(std::move(text)) {}
  std::optional<Json> get(std::string_view) const override { return std::nullopt; }
  using RawVariableMap::write_json;
  // Counts here because the text alone would look the same whether it was kept or written again.
  void write_json(std::string& out, SnapshotTextMemo&) const override {
    ++writes;
    out += text_;
  }
  Json to_json() const override { return Json::parse(text_); }
  // Mutable because write_json is const.
  mutable std::atomic<int> writes{0};

 private:
  std::string text_;
};

TEST(SnapshotJsonCache, WritesEachSnapshotOnceAndFollowsReplacements) {
  SnapshotJsonCache cache;
  EXPECT_EQ(*cache.telemetry(Snapshot{}), "{}");
  EXPECT_EQ(*cache.raw(Snapshot{}), "{}");

  // The test keeps its own pointer to the map to read the count after the snapshot has taken its
  // share.
  auto raw = std::make_shared<CountingRawMap>(R"({"Gear": 3})");
  const Snapshot first{std::make_shared<const Json>(Json{{"Speed", 1.5}}), raw};
  EXPECT_EQ(*cache.telemetry(first), R"({"Speed": 1.5})");
  EXPECT_EQ(*cache.raw(first), R"({"Gear": 3})");
  EXPECT_EQ(*cache.raw(first), R"({"Gear": 3})");
  EXPECT_EQ(raw->writes, 1);

  // Same contents, new snapshot: written afresh.
  auto raw2 = std::make_shared<CountingRawMap>(R"({"Gear": 4})");
  const Snapshot second{std::make_shared<const Json>(Json{{"Speed", 2.0}}), raw2};
  EXPECT_EQ(*cache.telemetry(second), R"({"Speed": 2.0})");
  EXPECT_EQ(*cache.raw(second), R"({"Gear": 4})");
  EXPECT_EQ(raw2->writes, 1);

  EXPECT_EQ(*cache.telemetry(Snapshot{}), "{}");
  EXPECT_EQ(*cache.raw(Snapshot{}), "{}");
  EXPECT_EQ(*cache.raw(first), R"({"Gear": 3})");
  // The second and the empty snapshot came in between, so the text of the first had to be written
  // once more.
  EXPECT_EQ(raw->writes, 2);
}

}  // namespace
