/*
 * Creates a named, zero-filled file mapping and a named event, and wakes the event's waiters on
 * request. The constructor stores each handle in Handles as soon as it is made, so a throw
 * part-way still releases what came before, and so does the defaulted destructor.
 */
#include "telemetry_writer/win32/telemetry_shared_memory.h"

#include <windows.h>

#include <cstring>
#include <string>

#include "telemetry_writer/simulator_memory.h"

namespace quorvant::telemetry_writer {

namespace {

// Call it straight after the failed Windows call, because it reads the thread's last error.
[[noreturn]] void fail(const std::string& what) {
  throw std::runtime_error(what + " failed: Windows error " + std::to_string(GetLastError()));
}

}  // namespace

struct TelemetrySharedMemory::Handles {
  HANDLE mapping = nullptr;
  void* view = nullptr;
  HANDLE event = nullptr;

  ~Handles() {
    if (view != nullptr) UnmapViewOfFile(view);
    if (mapping != nullptr) CloseHandle(mapping);
    if (event != nullptr) CloseHandle(event);
  }
};

TelemetrySharedMemory::TelemetrySharedMemory(std::size_t size, const std::wstring& mapping_name,
                                             const std::wstring& event_name)
    : handles_(std::make_unique<Handles>()) {
  // Windows takes the size as two 32-bit halves: 0x120000000 bytes gives high 1 and low
  // 0x20000000.
  const auto high = static_cast<DWORD>(static_cast<unsigned long long>(size) >> 32);
  const auto low = static_cast<DWORD>(size & 0xffffffffu);
  handles_->mapping = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, high, low,
                                         mapping_name.c_str());
  // An existing name also yields a valid handle, and just the last error tells the two cases
  // apart, so no other Windows call may come in between.
  if (handles_->mapping == nullptr) fail("CreateFileMappingW");
  // Someone else's memory (or ours, still held by a reader) is never written over.
  if (GetLastError() == ERROR_ALREADY_EXISTS) {
    throw SimulatorMemoryInUse("the simulator's memory exists already");
  }
  handles_->view = MapViewOfFile(handles_->mapping, FILE_MAP_WRITE, 0, 0, size);
  if (handles_->view == nullptr) fail("MapViewOfFile");
  // Manual reset and pulsed: every waiter wakes once per update.
  handles_->event = CreateEventW(nullptr, TRUE, FALSE, event_name.c_str());
  if (handles_->event == nullptr) fail("CreateEventW");
  memory_ = std::span(static_cast<std::byte*>(handles_->view), size);
  std::memset(memory_.data(), 0, size);
}

TelemetrySharedMemory::~TelemetrySharedMemory() = default;

void TelemetrySharedMemory::signal_update() {
  PulseEvent(handles_->event);
}

}  // namespace quorvant::telemetry_writer
