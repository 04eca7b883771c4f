#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace quorvant::core {

// The cells of the metrics registry. Every update is one relaxed atomic
// operation: the hot paths that count never take a lock, and a scrape reads
// each cell once, in no particular order against the others.

class Counter {
 public:
  void add(std::uint64_t amount = 1) noexcept {
    value_.fetch_add(amount, std::memory_order_relaxed);
  }
  // For a count that another process keeps (the supervisor's restarts).
  void set(std::uint64_t value) noexcept { value_.store(value, std::memory_order_relaxed); }
  std::uint64_t value() const noexcept { return value_.load(std::memory_order_relaxed); }

 private:
  std::atomic<std::uint64_t> value_{0};
};

class Gauge {
 public:
  void set(std::int64_t value) noexcept { value_.store(value, std::memory_order_relaxed); }
  void add(std::int64_t amount) noexcept { value_.fetch_add(amount, std::memory_order_relaxed); }
  std::int64_t value() const noexcept { return value_.load(std::memory_order_relaxed); }

 private:
  std::atomic<std::int64_t> value_{0};
};

// Counts of durations in fixed buckets, kept per bucket (not cumulative);
// their sum in nanoseconds.
class Histogram {
 public:
  static constexpr std::size_t kMaxBounds = 12;

  // `bounds_ns` ascending, at most kMaxBounds; the +Inf bucket is implied.
  explicit Histogram(std::span<const std::int64_t> bounds_ns) noexcept : bounds_(bounds_ns) {}

  void observe_ns(std::int64_t duration_ns) noexcept {
    std::size_t bucket = 0;
    while (bucket < bounds_.size() && duration_ns > bounds_[bucket]) ++bucket;
    buckets_[bucket].fetch_add(1, std::memory_order_relaxed);
    sum_ns_.fetch_add(duration_ns > 0 ? static_cast<std::uint64_t>(duration_ns) : 0,
                      std::memory_order_relaxed);
  }

  std::span<const std::int64_t> bounds_ns() const noexcept { return bounds_; }
  // The count of bucket `index` alone; index bounds_ns().size() is +Inf's.
  std::uint64_t bucket(std::size_t index) const noexcept {
    return buckets_[index].load(std::memory_order_relaxed);
  }
  std::uint64_t sum_ns() const noexcept { return sum_ns_.load(std::memory_order_relaxed); }
  // All durations observed: the buckets' total.
  std::uint64_t count() const noexcept {
    std::uint64_t total = 0;
    for (const auto& bucket : buckets_) total += bucket.load(std::memory_order_relaxed);
    return total;
  }

 private:
  std::span<const std::int64_t> bounds_;
  std::array<std::atomic<std::uint64_t>, kMaxBounds + 1> buckets_{};
  std::atomic<std::uint64_t> sum_ns_{0};
};

// The values a label takes, for an enum whose last member is `count`:
// specialise with `static constexpr std::string_view name` and
// `static constexpr std::array<std::string_view, N> values` in member order.
template <class Label>
struct LabelValues;

template <class Label>
constexpr std::size_t label_count() {
  return LabelValues<Label>::values.size();
}

// One cell per value of `Label`.
template <class Cell, class Label>
class ByLabel {
 public:
  using LabelType = Label;
  Cell& operator[](Label value) noexcept { return cells_[static_cast<std::size_t>(value)]; }
  const Cell& at(std::size_t index) const noexcept { return cells_[index]; }

 private:
  std::array<Cell, label_count<Label>()> cells_{};
};

// One cell per pair of values of `First` and `Second`.
template <class Cell, class First, class Second>
class ByLabels {
 public:
  using FirstType = First;
  using SecondType = Second;
  Cell& operator()(First first, Second second) noexcept {
    return cells_[static_cast<std::size_t>(first) * label_count<Second>() +
                  static_cast<std::size_t>(second)];
  }
  const Cell& at(std::size_t first, std::size_t second) const noexcept {
    return cells_[first * label_count<Second>() + second];
  }

 private:
  std::array<Cell, label_count<First>() * label_count<Second>()> cells_{};
};

}  // namespace quorvant::core
