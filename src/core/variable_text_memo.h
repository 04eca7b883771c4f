#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "platform/telemetry_frame.h"

namespace quorvant::core {

// The text of each variable (name and value) in the last frame written, so
// that the writer of the next frame copies the text of every variable whose
// bytes did not change instead of writing it again. Between two ticks most
// variables keep their bytes (the emulator changes about one in twenty). Text
// is taken only from a frame of the same variable table. Not thread-safe.
class VariableTextMemo {
 public:
  // Starts the write of `frame` (not null) into `out`.
  void start(std::shared_ptr<const platform::TelemetryFrame> frame);

  // Appends the variable at `index` in the frame's table (readable) as an
  // object member, its name, ": " and its value: the kept text when its
  // bytes are those of the kept frame, written afresh otherwise.
  void append_member(std::string& out, std::size_t index);

  // Ends the write: `out` (what append wrote into, whole) and the frame
  // become the kept ones. A write that is not finished keeps the last.
  void finish(const std::string& out);

 private:
  struct Span {
    std::size_t begin = 0;
    std::size_t end = 0;  // begin == end: no text
  };

  bool same_bytes(const platform::TelemetryVariable& variable) const;

  std::shared_ptr<const platform::TelemetryFrame> kept_frame_;
  std::string kept_text_;
  std::vector<Span> kept_spans_;  // into kept_text_, by variable index

  std::shared_ptr<const platform::TelemetryFrame> frame_;  // the write under way
  std::vector<Span> spans_;                                // into its output
};

}  // namespace quorvant::core
