/*
 * Sizes the shared memory from the variable list, then builds the writer over it.
 */
#include "named_mapping_writer.h"

using namespace quorvant;
using namespace quorvant::platform;
using namespace quorvant::telemetry_writer;

NamedMappingWriter::NamedMappingWriter(std::vector<TelemetryVariableSpec> variables,
                                       const std::wstring& name)
    : memory_(TelemetryMemoryWriter::image_size(variables), name) {
  // `variables` may be moved only here, after image_size has read it.
  writer_.emplace(memory_.memory(), std::move(variables));
}
