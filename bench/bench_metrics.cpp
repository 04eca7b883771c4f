// A scrape's work on the server thread: the text of the whole registry (with
// every cell counted up, so every number has its digits) and the answer's
// bytes as the server sends them. The registry's size does not depend on the
// grid; bench_rig_footprint measures scrapes of the daemon on the full grid
// from outside.
#include <benchmark/benchmark.h>

#include <boost/asio/ip/tcp.hpp>
#include <sstream>

#include "core/metrics.h"
#include "local_api/metrics_text.h"
#include "local_api/wire/answer_bytes.h"

using namespace quorvant;

namespace {

const core::Metrics& busy_registry() {
  static core::Metrics& metrics = []() -> core::Metrics& {
    core::Metrics& m = core::metrics();
    m.build_info.set({"1.0.0", "venue-2027.1"});
    m.ticks.add(123'456'789);
    for (int i = 0; i < 1000; ++i) {
      m.tick_duration.observe_ns(i * 7'919);
      m.backend_duration.observe_ns(std::int64_t{i} * 3'000'017);
      m.status_duration.observe_ns(i * 1'009);
    }
    for (std::size_t kind = 0; kind < core::label_count<core::BackendKind>(); ++kind) {
      m.backend_requests(static_cast<core::BackendKind>(kind), core::BackendOutcome::answered)
          .add(98'765 + kind);
    }
    m.http_requests(core::HttpPath::status, core::HttpStatus::s200).add(4'567'890);
    m.recorder_bytes.add(9'876'543'210);
    return m;
  }();
  return metrics;
}

void BM_MetricsText(benchmark::State& state) {
  const core::Metrics& metrics = busy_registry();
  std::size_t size = 0;
  for (auto _ : state) {
    const std::string text = local_api::metrics_text(metrics);
    size = text.size();
    benchmark::DoNotOptimize(text.data());
  }
  state.counters["bytes"] = static_cast<double>(size);
}
BENCHMARK(BM_MetricsText)->Unit(benchmark::kMicrosecond);

void BM_MetricsAnswerBytes(benchmark::State& state) {
  const core::Metrics& metrics = busy_registry();
  std::ostringstream errors;
  const boost::asio::ip::tcp::endpoint client;
  for (auto _ : state) {
    auto bytes = local_api::answer_bytes(local_api::metrics_answer(metrics),
                                         "Mon, 04 Jan 2027 14:00:00 GMT", errors, client);
    benchmark::DoNotOptimize(bytes.head.data());
  }
}
BENCHMARK(BM_MetricsAnswerBytes)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
