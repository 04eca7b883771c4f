#include "local_api/stream/flood_meter.h"

namespace quorvant::local_api {

bool FloodMeter::heard(Clock::time_point now, std::size_t bytes) {
  while (!recent_.empty() && now - recent_.front().at >= window_) {
    recent_bytes_ -= recent_.front().bytes;
    recent_.pop_front();
  }
  recent_.push_back({now, bytes});
  recent_bytes_ += bytes;
  return recent_.size() > most_frames_ || recent_bytes_ > most_bytes_;
}

}  // namespace quorvant::local_api
