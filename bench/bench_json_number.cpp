// Writing doubles as Python's repr() does: the daemon's writer (Dragonbox
// digits, own layout), the plain writer it replaced (std::to_chars in
// scientific form, then re-laid), and bare shortest-digit producers for
// scale ({fmt}'s "{}" and std::to_chars, neither in Python's layout).

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <charconv>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "core/json_number.h"
#include "plain_float_text.h"

using namespace quorvant;
using namespace quorvant::core;
using namespace quorvant::testing;

namespace {

// What a full-grid document holds: floats widened to double (most of the
// numbers), doubles with many digits, small integers as floats, and a few
// tiny values.
std::vector<double> telemetry_like_values() {
  std::mt19937_64 random(7);
  std::uniform_real_distribution<double> range(-3000.0, 3000.0);
  std::vector<double> values;
  for (int i = 0; i < 4096; ++i) {
    const double v = range(random);
    switch (i % 8) {
      case 0:
        values.push_back(static_cast<double>(static_cast<std::int64_t>(v)));
        break;
      case 1:
        values.push_back(v);
        break;
      case 2:
        values.push_back(v * 1e-7);
        break;
      default:
        values.push_back(static_cast<double>(static_cast<float>(v)));
    }
  }
  return values;
}

template <class Write>
void write_all(benchmark::State& state, Write write) {
  const std::vector<double> values = telemetry_like_values();
  std::string out;
  out.reserve(values.size() * 32);
  for (auto _ : state) {
    out.clear();
    for (double v : values) write(out, v);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * values.size()));
  state.counters["bytes_per_number"] =
      static_cast<double>(out.size()) / static_cast<double>(values.size());
}

void BM_JsonNumber(benchmark::State& state) {
  write_all(state, append_json_number);
}
BENCHMARK(BM_JsonNumber);

void BM_PlainFloatText(benchmark::State& state) {
  write_all(state, append_plain_float_text);
}
BENCHMARK(BM_PlainFloatText);

void BM_FmtShortest(benchmark::State& state) {
  write_all(state,
            [](std::string& out, double v) { fmt::format_to(std::back_inserter(out), "{}", v); });
}
BENCHMARK(BM_FmtShortest);

void BM_ToCharsShortest(benchmark::State& state) {
  write_all(state, [](std::string& out, double v) {
    char text[32];
    out.append(text, std::to_chars(text, text + sizeof text, v).ptr);
  });
}
BENCHMARK(BM_ToCharsShortest);

}  // namespace

BENCHMARK_MAIN();
