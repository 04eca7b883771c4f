#pragma once

#include <memory>

#include "platform/simulator.h"
#include "platform/telemetry_memory_reader.h"
#include "platform/tick_watch.h"

namespace quorvant::platform {

// The reads of the simulator interface over the telemetry memory layout; the
// subclass provides the memory (a file, a named mapping, a block in memory) and decides when it is
// connected.
class TelemetryMemorySimulator : public SimulatorInterface {
 public:
  // Throws TelemetryMemoryError when no memory is attached.
  void freeze() override;
  std::shared_ptr<const TelemetryFrame> frozen_variables() override;
  std::optional<Json> read_variable(std::string_view name) override;
  std::shared_ptr<const Json> read_session_section(std::string_view name) override;
  TelemetryCapture capture() const override;

 protected:
  // Reads `memory` (or `source`) from now on (a fresh reader: no frame, no
  // cached tables).
  void attach(std::span<const std::byte> memory);
  void attach(std::unique_ptr<const TelemetryMemorySource> source);
  // Forgets the memory; call before it is unmapped.
  void detach() { reader_.reset(); }
  TelemetryMemoryReader* reader() { return reader_.get(); }
  // True while the attached memory's header says connected and, with a
  // `watch`, its tick count still moves: a simulator that crashed leaves the
  // memory and its connected bit behind.
  bool simulator_writes(TickWatch* watch);

 private:
  std::unique_ptr<TelemetryMemoryReader> reader_;
};

// The simulator interface over an image in memory, for tests and tools: it
// is connected while the image's header says so. `image` must outlive it.
class MemoryImageSimulator final : public TelemetryMemorySimulator {
 public:
  explicit MemoryImageSimulator(std::span<const std::byte> image) { attach(image); }

  bool startup() override { return reader()->connected(); }
  void shutdown() override {}
};

}  // namespace quorvant::platform
