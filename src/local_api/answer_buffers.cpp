#include "local_api/answer_buffers.h"

namespace {

// Enough for the usual few pollers; a burst of slow readers beyond it costs
// fresh memory, given back when they are done.
constexpr std::size_t kKept = 4;

}  // namespace

std::string AnswerBuffers::take() {
  if (free_.empty()) return {};
  std::string buffer = std::move(free_.back());
  free_.pop_back();
  return buffer;
}

void AnswerBuffers::give_back(std::string buffer) {
  if (free_.size() >= kKept) return;
  buffer.clear();  // keeps its memory
  free_.push_back(std::move(buffer));
}
