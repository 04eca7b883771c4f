#include "platform/win32/supervisor_block_mapping.h"

#include <windows.h>

#include <charconv>
#include <cstdint>
#include <new>
#include <stdexcept>
#include <utility>

namespace quorvant::platform {

namespace {

HANDLE handle_of(std::uint64_t value) {
  return reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(value));
}

std::uint64_t number_of(HANDLE handle) {
  return static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(handle));
}

void close(HANDLE handle) {
  if (handle != nullptr) CloseHandle(handle);
}

}  // namespace

SupervisorBlockMapping::SupervisorBlockMapping(void* mapping, void* fault, void* dumped)
    : mapping_(mapping), fault_(fault), dumped_(dumped) {
  void* view =
      MapViewOfFile(mapping_, FILE_MAP_READ | FILE_MAP_WRITE, 0, 0, sizeof(SupervisorBlock));
  if (view == nullptr) {
    close(mapping_), close(fault_), close(dumped_);
    throw std::runtime_error("cannot map the supervisor block");
  }
  block_ = static_cast<SupervisorBlock*>(view);
}

SupervisorBlockMapping SupervisorBlockMapping::create() {
  SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE mapping = CreateFileMappingW(INVALID_HANDLE_VALUE, &inherited, PAGE_READWRITE, 0,
                                      sizeof(SupervisorBlock), nullptr);
  HANDLE fault = CreateEventW(&inherited, FALSE, FALSE, nullptr);
  HANDLE dumped = CreateEventW(&inherited, TRUE, FALSE, nullptr);
  if (mapping == nullptr || fault == nullptr || dumped == nullptr) {
    close(mapping), close(fault), close(dumped);
    throw std::runtime_error("cannot create the supervisor block");
  }
  SupervisorBlockMapping made(mapping, fault, dumped);
  new (made.block_) SupervisorBlock{};  // the paging file's pages come zeroed; this says so
  return made;
}

SupervisorBlockMapping SupervisorBlockMapping::open(const std::string& token) {
  std::uint64_t values[3] = {};
  const char* at = token.data();
  const char* end = token.data() + token.size();
  for (int i = 0; i < 3; ++i) {
    const auto [next, error] = std::from_chars(at, end, values[i]);
    if (error != std::errc{} || (i < 2 && (next == end || *next != ':')) ||
        (i == 2 && next != end)) {
      throw std::runtime_error("the supervisor link is not a supervisor block");
    }
    at = next + 1;
  }
  // Not handed on to anything the daemon starts.
  for (const std::uint64_t value : values)
    SetHandleInformation(handle_of(value), HANDLE_FLAG_INHERIT, 0);
  return SupervisorBlockMapping(handle_of(values[0]), handle_of(values[1]), handle_of(values[2]));
}

SupervisorBlockMapping::SupervisorBlockMapping(SupervisorBlockMapping&& other) noexcept
    : mapping_(std::exchange(other.mapping_, nullptr)),
      fault_(std::exchange(other.fault_, nullptr)),
      dumped_(std::exchange(other.dumped_, nullptr)),
      block_(std::exchange(other.block_, nullptr)) {}

SupervisorBlockMapping::~SupervisorBlockMapping() {
  if (block_ != nullptr) UnmapViewOfFile(block_);
  close(mapping_), close(fault_), close(dumped_);
}

std::string SupervisorBlockMapping::token() const {
  return std::to_string(number_of(mapping_)) + ":" + std::to_string(number_of(fault_)) + ":" +
         std::to_string(number_of(dumped_));
}

}  // namespace quorvant::platform
