// The simulator's controls file: the binding records of the four actions,
// looked up as a load of the file does, and their key chords decoded.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "controls/binding_table.h"
#include "controls/controls.h"

using namespace quorvant;
using namespace quorvant::controls;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view file(reinterpret_cast<const char*>(data), size);
  BindingTable::Chords chords = BindingTable::default_chords();
  for (std::size_t i = 0; i < kBindingActionCount; ++i) {
    if (auto chord = ControlsContext::_extract(file, binding_actions()[i].search_names)) {
      chords[i] = *chord;
    }
  }
  BindingTable table(chords);
  return 0;
}
