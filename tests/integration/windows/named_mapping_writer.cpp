/*
 * Builds a page-file-backed named mapping just large enough for the given variables, maps it
 * writable and sets a telemetry writer on top of the view. Teardown runs in the reverse order.
 */
#include "named_mapping_writer.h"

#include <span>
#include <stdexcept>
#include <string>

using namespace quorvant;
using namespace quorvant::platform;
using namespace quorvant::telemetry_writer;

NamedMappingWriter::NamedMappingWriter(std::vector<TelemetryVariableSpec> variables,
                                       const wchar_t* name) {
  const std::size_t size = TelemetryMemoryWriter::image_size(variables);
  mapping_ = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                static_cast<DWORD>(size), name);
  if (mapping_ == nullptr) {
    throw std::runtime_error("CreateFileMappingW failed: " + std::to_string(GetLastError()));
  }
  view_ = MapViewOfFile(mapping_, FILE_MAP_WRITE, 0, 0, size);
  if (view_ == nullptr) {
    // CloseHandle may overwrite the last error, so the code is saved first. The destructor does
    // not run when a constructor throws, so the mapping is closed here.
    const DWORD error = GetLastError();
    CloseHandle(mapping_);
    throw std::runtime_error("MapViewOfFile failed: " + std::to_string(error));
  }
  writer_.emplace(std::span(static_cast<std::byte*>(view_), size), std::move(variables));
}

NamedMappingWriter::~NamedMappingWriter() {
  // The writer works on a span over the view, so it goes before the view is unmapped.
  writer_.reset();
  UnmapViewOfFile(view_);
  CloseHandle(mapping_);
}
