/*
 * Opens the simulator's named shared memory, maps it read-only and hands its bytes to the base
 * class. startup() reuses a mapping it already holds, then asks whether the simulator still
 * writes; if not, the mapping is dropped and the next call opens it by name again. The factory
 * passes one TickWatch to every object it creates.
 */
#include "platform/win32/shared_memory_simulator.h"

#include <windows.h>

#include <cstddef>
#include <span>

namespace quorvant::platform {

namespace {

struct HandleCloser {
  void operator()(HANDLE handle) const { CloseHandle(handle); }
};
using UniqueHandle = std::unique_ptr<void, HandleCloser>;

struct ViewUnmapper {
  void operator()(const void* view) const { UnmapViewOfFile(view); }
};
using UniqueView = std::unique_ptr<const void, ViewUnmapper>;

}  // namespace

struct SharedMemorySimulator::Mapping {
  // Declared before the view, so destruction runs in reverse: unmap first, then close the handle.
  UniqueHandle handle;
  UniqueView view;
  std::size_t size = 0;

  std::span<const std::byte> bytes() const {
    return {static_cast<const std::byte*>(view.get()), size};
  }
};

// The size is that of the view's pages, all of which may be read.
std::unique_ptr<SharedMemorySimulator::Mapping> SharedMemorySimulator::open_mapping(
    const std::wstring& name) {
  UniqueHandle handle(OpenFileMappingW(FILE_MAP_READ, FALSE, name.c_str()));
  if (!handle) return nullptr;
  UniqueView view(MapViewOfFile(handle.get(), FILE_MAP_READ, 0, 0, 0));
  if (!view) return nullptr;
  // A length of zero maps the whole section without reporting its size, so the size is queried.
  // With 4096-byte pages, a 5000-byte section gives 8192.
  MEMORY_BASIC_INFORMATION region{};
  if (VirtualQuery(view.get(), &region, sizeof region) == 0) return nullptr;
  auto mapping = std::make_unique<Mapping>();
  mapping->handle = std::move(handle);
  mapping->view = std::move(view);
  mapping->size = region.RegionSize;
  return mapping;
}

SharedMemorySimulator::SharedMemorySimulator(std::wstring mapping_name,
                                             std::shared_ptr<TickWatch> watch)
    : mapping_name_(std::move(mapping_name)), watch_(std::move(watch)) {}

SharedMemorySimulator::~SharedMemorySimulator() {
  unmap();
}

bool SharedMemorySimulator::startup() {
  if (!mapping_) {
    mapping_ = open_mapping(mapping_name_);
    if (!mapping_) return false;
    attach(mapping_->bytes());
  }
  if (simulator_writes(watch_.get())) return true;
  unmap();
  return false;
}

void SharedMemorySimulator::shutdown() {
  unmap();
}

void SharedMemorySimulator::unmap() {
  // Detach comes first, since attach() was given a span into the view that the reset unmaps.
  detach();
  mapping_.reset();
}

std::unique_ptr<SimulatorInterface> SharedMemorySimulatorFactory::create() {
  return std::make_unique<SharedMemorySimulator>(kSimulatorMappingName, watch_);
}

}  // namespace quorvant::platform
