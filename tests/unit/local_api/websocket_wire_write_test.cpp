#include <gtest/gtest.h>

#include <array>
#include <boost/asio/buffer.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <optional>
#include <string>

#include "local_api/stream/websocket_wire.h"

using namespace quorvant;
namespace asio = boost::asio;
using boost::system::error_code;

namespace {

// A wire over a loopback connection, and the connection's other end.
struct WireAndPeer {
  asio::io_context io;
  asio::ip::tcp::acceptor acceptor{io, {asio::ip::make_address("127.0.0.1"), 0}};
  asio::ip::tcp::socket peer{io};
  std::optional<local_api::WebSocketWire> wire;
  WireAndPeer() {
    peer.connect(acceptor.local_endpoint());
    wire.emplace(acceptor.accept(), "");
    peer.non_blocking(true);
  }
  // Reads what has come, running the wire's operations meanwhile, until
  // `wanted` bytes are in.
  std::string read(std::size_t wanted) {
    std::string got;
    std::array<char, 65536> chunk;
    while (got.size() < wanted) {
      io.poll();
      error_code error;
      const std::size_t n = peer.read_some(asio::buffer(chunk), error);
      if (error && error != asio::error::would_block) break;
      got.append(chunk.data(), n);
    }
    return got;
  }
};

// A frame larger than the socket takes at once: Beast's write that comes
// meanwhile (a pong, say) goes after the frame's last byte, never inside it.
TEST(WebSocketWireWrite, BeastsWriteWaitsForTheRestOfAFrameWrittenBeneathIt) {
  WireAndPeer rig;
  const std::string frame(16 * 1024 * 1024, 'f');
  ASSERT_TRUE(rig.wire->takes_frame());
  std::optional<error_code> frame_done;
  rig.wire->write_frame(std::array{asio::buffer(frame)},
                        [&](error_code error) { frame_done = error; });
  ASSERT_FALSE(frame_done) << "the socket took 16 MiB at once: no test";
  EXPECT_FALSE(rig.wire->takes_frame());
  const std::string pong = "\x8a\x00";
  std::optional<error_code> pong_done;
  rig.wire->async_write_some(asio::buffer(pong),
                             [&](error_code error, std::size_t) { pong_done = error; });
  const std::string got = rig.read(frame.size() + pong.size());
  rig.io.poll();
  EXPECT_EQ(got.size(), frame.size() + pong.size());
  EXPECT_EQ(got.substr(frame.size()), pong);
  EXPECT_EQ(got.find_first_not_of('f'), frame.size());
  EXPECT_EQ(frame_done, error_code{});
  EXPECT_EQ(pong_done, error_code{});
  EXPECT_TRUE(rig.wire->takes_frame());
}

// When the rest of the frame cannot go, Beast's waiting write ends with the
// same failure instead of waiting for ever.
TEST(WebSocketWireWrite, BeastsWaitingWriteFailsWithTheFrame) {
#ifdef _WIN32
  GTEST_SKIP() << "Wine does not end a send in hand when its socket closes";
#endif
  WireAndPeer rig;
  const std::string frame(16 * 1024 * 1024, 'f');
  std::optional<error_code> frame_done;
  rig.wire->write_frame(std::array{asio::buffer(frame)},
                        [&](error_code error) { frame_done = error; });
  ASSERT_FALSE(frame_done) << "the socket took 16 MiB at once: no test";
  std::optional<error_code> pong_done;
  rig.wire->async_write_some(asio::buffer("\x8a\x00", 2),
                             [&](error_code error, std::size_t) { pong_done = error; });
  rig.wire->next_layer().close();
  while (!pong_done && rig.io.run_one() > 0) {
  }
  ASSERT_TRUE(frame_done);
  EXPECT_TRUE(*frame_done);
  ASSERT_TRUE(pong_done);
  EXPECT_EQ(*pong_done, *frame_done);
}

}  // namespace
