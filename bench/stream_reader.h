#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <thread>

// An overlay's stream, read on a thread of its own: GET `target` on
// 127.0.0.1:`port` over Server-Sent Events (a plain socket) or WebSocket
// (Beast's client), calling `on_message` with each message and the moment
// it was whole. Ends when destroyed.
class StreamReader {
 public:
  // websocket_deflate: a WebSocket that offers permessage-deflate.
  enum class Transport { sse, websocket, websocket_deflate };
  using OnMessage =
      std::function<void(std::string_view message, std::chrono::steady_clock::time_point)>;

  StreamReader(Transport transport, unsigned short port, std::string target, OnMessage on_message);
  ~StreamReader();
  StreamReader(const StreamReader&) = delete;
  StreamReader& operator=(const StreamReader&) = delete;

 private:
  void read_events();
  void read_frames();

  Transport transport_;
  unsigned short port_;
  std::string target_;
  OnMessage on_message_;
  std::atomic<int> socket_{-1};
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

// The number a message starts with: {"seq": N, ...}.
long long message_seq(std::string_view message);

// A stream client that asks and then never reads: its socket's small
// receive buffer soon fills, and the server's writes stall.
class StalledStream {
 public:
  StalledStream(unsigned short port, std::string_view target);
  ~StalledStream();
  StalledStream(const StalledStream&) = delete;
  StalledStream& operator=(const StalledStream&) = delete;

 private:
  int fd_ = -1;
};
