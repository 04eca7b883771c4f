#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <string>

namespace quorvant::telemetry_writer {

// The simulator's name for the event it signals on every update.
inline constexpr wchar_t kDataValidEventName[] = L"Local\\IRSDKDataValidEvent";

// The simulator's side of its telemetry memory on Windows: a named file
// mapping backed by the page file, and the data-valid event, made as the
// simulator makes them. The mapping lives while this object or a reader's
// view of it does.
class TelemetrySharedMemory {
 public:
  // Creates the mapping of `size` bytes under `mapping_name` and the event
  // under `event_name`. Throws SimulatorMemoryInUse when a mapping of that
  // name exists already, std::runtime_error when either cannot be made.
  TelemetrySharedMemory(std::size_t size, const std::wstring& mapping_name,
                        const std::wstring& event_name = kDataValidEventName);
  ~TelemetrySharedMemory();
  TelemetrySharedMemory(const TelemetrySharedMemory&) = delete;
  TelemetrySharedMemory& operator=(const TelemetrySharedMemory&) = delete;

  // The mapped view (zero-filled at first).
  std::span<std::byte> memory() const { return memory_; }

  // Wakes the readers that wait on the event now; it does not stay signalled,
  // so a reader that waits again sleeps until the next update.
  void signal_update();

 private:
  struct Handles;  // <windows.h> stays in the .cpp
  std::unique_ptr<Handles> handles_;
  std::span<std::byte> memory_;
};

}  // namespace quorvant::telemetry_writer
