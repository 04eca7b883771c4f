/*
 * Passes calls on to an in-memory image simulator after looking at public switches that a test may
 * flip between calls. A set switch makes the call throw or answer with nothing before the image is
 * reached, and shutdown is counted here without being passed on.
 */
#pragma once

#include <optional>
#include <set>
#include <span>
#include <stdexcept>
#include <string>

#include "platform/simulator.h"
#include "platform/telemetry_memory_simulator.h"

namespace quorvant::testing {

// A simulator interface over a test image that can be told to fail: the
// freeze, the list of variables, single sections; or to offer no list.
class FakeSimulator final : public platform::SimulatorInterface {
 public:
  explicit FakeSimulator(std::span<const std::byte> image) : image_(image) {}

  bool startup() override { return image_.startup(); }
  void shutdown() override { ++shutdowns; }

  void freeze() override {
    // The throw comes first, so a failed freeze leaves the image as it was.
    if (freeze_error) throw std::runtime_error(*freeze_error);
    image_.freeze();
  }
  std::shared_ptr<const platform::TelemetryFrame> frozen_variables() override {
    if (list_error) throw std::runtime_error(*list_error);
    return offer_variable_list ? image_.frozen_variables() : nullptr;
  }
  std::optional<Json> read_variable(std::string_view name) override {
    // list_error is not looked at here: with it set, single variables can still be read while the
    // whole list throws.
    return offer_variable_list ? image_.read_variable(name) : std::nullopt;
  }
  std::shared_ptr<const Json> read_session_section(std::string_view name) override {
    // The set's lookup needs a std::string, hence the copy of the view.
    if (failing_sections.contains(std::string(name))) {
      throw std::runtime_error("section " + std::string(name) + " cannot be read");
    }
    return image_.read_session_section(name);
  }
  platform::TelemetryCapture capture() const override { return image_.capture(); }

  std::optional<std::string> freeze_error;
  std::optional<std::string> list_error;
  bool offer_variable_list = true;
  std::set<std::string> failing_sections;
  int shutdowns = 0;

 private:
  platform::MemoryImageSimulator image_;
};

}  // namespace quorvant::testing
