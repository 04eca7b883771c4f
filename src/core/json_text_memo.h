#pragma once

#include <memory>
#include <string>
#include <vector>

#include "base/json.h"

namespace quorvant::core {

// The JSON text of shared, immutable values that stay the same from one
// snapshot to the next (the session-info sections, reused until the session
// info changes), kept by whoever writes many snapshots so that each value is
// written once. It holds the values it has text for, so an address is never
// reused by another value while its text is kept. Not thread-safe.
class JsonTextMemo {
 public:
  // Appends the JSON text of `value` (not null): written now, or kept from an
  // earlier call with the same value. Throws as append_json does, appending
  // nothing.
  void append(std::string& out, const std::shared_ptr<const Json>& value);

 private:
  // Two generations of the three sections.
  static constexpr std::size_t kKept = 6;

  struct Entry {
    std::shared_ptr<const Json> value;
    std::string text;
  };
  std::vector<Entry> entries_;  // the oldest first
};

}  // namespace quorvant::core
