// The stream's upgrade as HTTP reads it, and the close codes a WebSocket
// client may send: raw bytes on the wire.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "local_api_fixture.h"

using namespace quorvant::testing;

namespace {

constexpr std::string_view kKeyLine = "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n";

std::string upgrade_with(std::string_view lines) {
  return "GET /stream?fields=is_connected HTTP/1.1\r\n" + std::string(lines) +
         "Sec-WebSocket-Version: 13\r\n\r\n";
}

// A client's frame: masked, as a client must send it.
std::string client_frame(std::uint8_t opcode, std::string_view payload) {
  const std::uint8_t mask[4] = {0x37, 0xfa, 0x21, 0x3d};
  std::string frame;
  frame += static_cast<char>(0x80 | opcode);
  frame += static_cast<char>(0x80 | payload.size());  // small payloads only
  for (std::uint8_t byte : mask) frame += static_cast<char>(byte);
  for (std::size_t i = 0; i < payload.size(); ++i) {
    frame += static_cast<char>(static_cast<std::uint8_t>(payload[i]) ^ mask[i % 4]);
  }
  return frame;
}

std::string close_payload(int code) {
  return {static_cast<char>(code >> 8), static_cast<char>(code & 0xff)};
}

struct Frame {
  int opcode = 0;
  std::string payload;
};

// The server's frames (never masked) in `bytes`.
std::vector<Frame> server_frames(std::string_view bytes) {
  std::vector<Frame> frames;
  while (bytes.size() >= 2) {
    std::size_t length = static_cast<std::uint8_t>(bytes[1]) & 0x7f;
    std::size_t at = 2;
    if (length >= 126) {
      const std::size_t digits = length == 126 ? 2 : 8;
      length = 0;
      for (std::size_t i = 0; i < digits; ++i) {
        length = (length << 8) | static_cast<std::uint8_t>(bytes[2 + i]);
      }
      at += digits;
    }
    if (bytes.size() < at + length) break;
    frames.push_back(
        {static_cast<std::uint8_t>(bytes[0]) & 0x0f, std::string(bytes.substr(at, length))});
    bytes.remove_prefix(at + length);
  }
  return frames;
}

int close_code_of(const Frame& frame) {
  if (frame.opcode != 0x8 || frame.payload.size() < 2) return 0;
  return (static_cast<std::uint8_t>(frame.payload[0]) << 8) |
         static_cast<std::uint8_t>(frame.payload[1]);
}

// Sends `request`; the status line, and the server's frames till it closes.
struct Exchange {
  std::string status_line;
  std::vector<Frame> frames;
};
Exchange send_upgrade(unsigned short port, std::string_view request, bool till_closed = false) {
  RawClient client(port);
  client.send(request);
  const std::string head = client.read_until("\r\n\r\n");
  Exchange result{head.substr(0, head.find("\r\n")), {}};
  if (!till_closed) return result;
  result.frames = server_frames(client.read_to_close());
  return result;
}

class StreamUpgradeTest : public LocalApiTest {};

TEST_F(StreamUpgradeTest, ListsOnSeveralLinesVersionedProtocolsAndRepeatedFields) {
  const std::string host = "Host: rig\r\n";
  const std::string sound = "Upgrade: websocket\r\nConnection: Upgrade\r\n";
  const struct {
    std::string lines;
    std::string status_line;
  } cases[] = {
      {host + "Upgrade: websocket\r\nConnection: keep-alive\r\nConnection: Upgrade\r\n" +
           std::string(kKeyLine),
       "HTTP/1.1 101 Switching Protocols"},
      {host + "Upgrade: h2c\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n" +
           std::string(kKeyLine),
       "HTTP/1.1 101 Switching Protocols"},
      {host + "Upgrade: foo/2, WebSocket\r\nConnection: keep-alive, ,upgrade\r\n" +
           std::string(kKeyLine),
       "HTTP/1.1 101 Switching Protocols"},
      {host + "Host: other\r\n" + sound + std::string(kKeyLine), "HTTP/1.0 400 Bad Request"},
      {host + sound + std::string(kKeyLine) + "Sec-WebSocket-Key: AAAAAAAAAAAAAAAAAAAAAA==\r\n",
       "HTTP/1.0 400 Bad Request"},
      {host + sound + std::string(kKeyLine) + std::string(kKeyLine), "HTTP/1.0 400 Bad Request"},
  };
  for (const auto& row : cases) {
    EXPECT_EQ(send_upgrade(port, upgrade_with(row.lines)).status_line, row.status_line)
        << row.lines;
  }
}

TEST_F(StreamUpgradeTest, BytesThatCameWithTheHeadAreReadAsFrames) {
  const std::string request = upgrade_with(
      "Host: rig\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n" + std::string(kKeyLine));
  const Exchange got = send_upgrade(
      port, request + client_frame(0x9, "hi") + client_frame(0x8, close_payload(1000) + "bye"),
      true);
  ASSERT_EQ(got.status_line, "HTTP/1.1 101 Switching Protocols");
  std::vector<int> opcodes;
  for (const Frame& frame : got.frames) opcodes.push_back(frame.opcode);
  EXPECT_NE(std::find(opcodes.begin(), opcodes.end(), 0xA), opcodes.end());  // the pong
  ASSERT_FALSE(got.frames.empty());
  EXPECT_EQ(close_code_of(got.frames.back()), 1000);
}

TEST_F(StreamUpgradeTest, CloseCodesAreAnsweredAsTheRegistrySays) {
  const std::string request = upgrade_with(
      "Host: rig\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n" + std::string(kKeyLine));
  const struct {
    int sent;
    int answered;
  } cases[] = {
      {1000, 1000}, {1001, 1001},  {1014, 1000}, {3000, 3000}, {4999, 4999},
      {5000, 1002}, {65535, 1002}, {1004, 1002}, {1015, 1002}, {999, 1002},
  };
  for (const auto& row : cases) {
    // Whole, and with the code cut between two reads.
    const std::string close = client_frame(0x8, close_payload(row.sent));
    for (const std::string& later : {close, close.substr(0, 7)}) {
      RawClient client(port);
      client.send(request);
      client.read_until("}}");
      client.send(later);
      if (later.size() < close.size()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        client.send(close.substr(later.size()));
      }
      const auto frames = server_frames(client.read_to_close());
      ASSERT_FALSE(frames.empty()) << row.sent;
      EXPECT_EQ(close_code_of(frames.back()), row.answered) << row.sent;
    }
  }
}

}  // namespace
