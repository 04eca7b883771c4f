/*
 * Looks values up by pointer, not content, so equal JSON at another address is written anew.
 */
#include "core/json_text_memo.h"

#include <algorithm>

#include "core/json_writer.h"

namespace quorvant::core {

void JsonTextMemo::append(std::string& out, const std::shared_ptr<const Json>& value) {
  const auto kept = std::find_if(entries_.begin(), entries_.end(),
                                 [&](const Entry& entry) { return entry.value == value; });
  if (kept != entries_.end()) {
    out += kept->text;
    return;
  }
  // A local string keeps `out` untouched if append_json throws.
  std::string text;
  append_json(text, *value);
  out += text;
  // A hit doesn't renew an entry's place.
  if (entries_.size() == kKept) entries_.erase(entries_.begin());
  entries_.push_back(Entry{value, std::move(text)});
}

}  // namespace quorvant::core
