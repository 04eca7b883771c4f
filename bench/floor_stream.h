#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

#include "thread_allocations.h"

// The least a stream server must do, for the write path's comparison: a
// thread that sends each client a bare head once (its request is never
// read), then 20 times a second writes one prebuilt event of
// `message_bytes` ("data: {"seq": N, ...}" and a blank line) to every
// client with one send each. Listens on an ephemeral loopback port. Linux
// only.
class FloorStream {
 public:
  explicit FloorStream(std::size_t message_bytes);
  ~FloorStream();
  FloorStream(const FloorStream&) = delete;
  FloorStream& operator=(const FloorStream&) = delete;

  unsigned short port() const { return port_; }
  double cpu_seconds();
  // Allocations made on the floor's thread (the bench's counting operator
  // new; 0 without one).
  std::uint64_t allocations() const;

 private:
  void run();

  std::size_t message_bytes_;
  int listener_ = -1;
  unsigned short port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<const std::atomic<std::uint64_t>*> allocations_{nullptr};
  std::thread thread_;
};
