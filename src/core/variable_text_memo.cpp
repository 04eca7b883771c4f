/*
 * Reuses a variable's JSON text from the last finished frame when its bytes are equal. A write
 * runs start, then append_member per variable, then finish, which turns the spans just recorded
 * into the kept ones.
 */
#include "core/variable_text_memo.h"

#include <cstring>

#include "core/json_writer.h"
#include "core/variable_json.h"

namespace quorvant::core {

void VariableTextMemo::start(std::shared_ptr<const platform::TelemetryFrame> frame) {
  frame_ = std::move(frame);
  spans_.assign(frame_->table().variables().size(), Span{});
}

bool VariableTextMemo::same_bytes(const platform::TelemetryVariable& variable) const {
  const auto offset = static_cast<std::size_t>(variable.offset);
  const std::size_t size = variable.end() - offset;
  // The kept frame may not hold this variable, so that is settled before its bytes are compared.
  return kept_frame_->readable(variable) &&
         std::memcmp(frame_->bytes().data() + offset, kept_frame_->bytes().data() + offset, size) ==
             0;
}

void VariableTextMemo::append_member(std::string& out, std::size_t index) {
  const platform::TelemetryVariable& variable = frame_->table().variables()[index];
  const std::size_t begin = out.size();
  // With one shared table, an index means the same variable in both frames and lies within
  // kept_spans_.
  const bool reusable = kept_frame_ && &kept_frame_->table() == &frame_->table() &&
                        kept_spans_[index].end != kept_spans_[index].begin && same_bytes(variable);
  if (reusable) {
    const Span kept = kept_spans_[index];
    out.append(kept_text_, kept.begin, kept.end - kept.begin);
  } else {
    append_json_string(out, variable.name);
    out += ": ";
    append_variable_json(out, *frame_, variable);
  }
  // Offsets stay valid when the string grows. After "{", the member "Speed": 5 spans 1 to 11.
  spans_[index] = Span{begin, out.size()};
}

void VariableTextMemo::finish(const std::string& out) {
  kept_text_ = out;
  kept_spans_ = std::move(spans_);
  kept_frame_ = std::move(frame_);
  spans_.clear();
}

}  // namespace quorvant::core
