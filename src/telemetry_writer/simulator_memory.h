#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>

#include "platform/environment.h"

namespace quorvant::telemetry_writer {

// The simulator's telemetry memory where the daemon looks for it: on Linux
// the file named by QUORVANT_SIM_MEMORY, on Windows the named file mapping
// "Local\IRSDKMemMapFileName" with the event "Local\IRSDKDataValidEvent".
// Going away (the object's end) is the simulator quitting: on Linux the file
// is removed, on Windows the mapping lives on only while a reader holds it.
class SimulatorMemory {
 public:
  virtual ~SimulatorMemory() = default;

  // The block (page-aligned, zero-filled at first).
  virtual std::span<std::byte> bytes() = 0;

  // Lets readers find the block from now on, replacing an earlier block at
  // the same place (Linux: the file is renamed into place; Windows: the
  // mapping is found from its creation on).
  virtual void publish() = 0;

  // Tells readers waiting for data that a new buffer is there (Windows: the
  // data-valid event; nothing on Linux).
  virtual void signal_update() = 0;
};

// The simulator's memory exists already: a simulator, or another writer, runs.
class SimulatorMemoryInUse : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Makes a block of `size` bytes in the simulator's place. Throws
// SimulatorMemoryInUse when that place is taken (Windows), std::system_error
// or std::runtime_error when the block cannot be made.
std::unique_ptr<SimulatorMemory> make_simulator_memory(std::size_t size,
                                                       platform::Environment& environment);

// The right to write the simulator's place, held by one writer at a time for
// as long as it runs (its blocks come and go meanwhile). Released with the
// object, or by the system when the process ends.
class SimulatorPlaceClaim {
 public:
  virtual ~SimulatorPlaceClaim() = default;
};

// Claims the place make_simulator_memory() writes: on Linux a lock on a file
// beside the memory file ("<path>.lock", left there), on Windows a named
// mutex. Throws SimulatorMemoryInUse when another writer holds it,
// std::system_error or std::runtime_error when it cannot be taken.
std::unique_ptr<SimulatorPlaceClaim> claim_simulator_place(platform::Environment& environment);

// Where make_simulator_memory() puts the memory, for people: the file's path
// on Linux, the mapping's name on Windows.
std::string simulator_memory_place(platform::Environment& environment);

}  // namespace quorvant::telemetry_writer
