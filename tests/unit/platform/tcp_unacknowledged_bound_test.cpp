/*
 * Sets a bound on how long sent data may stay unacknowledged, on a real loopback connection, and
 * expects the system to accept it. Outside Windows the value is also read back from the socket.
 */
#include "platform/tcp_unacknowledged_bound.h"

#include <gtest/gtest.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#ifdef _WIN32
#include <windows.h>
#else
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#endif

namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

#ifdef _WIN32
bool under_wine() {
  // Wine's ntdll exports wine_get_version and that of Windows does not, which tells the two apart
  // at run time.
  const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
}
#endif

// The system takes the bound on an accepted connection (Windows: TCP_MAXRT,
// which a wrong option number or unit would make it refuse).
TEST(TcpUnacknowledgedBound, TheSystemTakesItOnAConnectedSocket) {
#ifdef _WIN32
  if (under_wine()) {
    GTEST_SKIP() << "Wine takes no TCP_MAXRT (of the TCP options only TCP_NODELAY); "
                    "the socket keeps its retransmission limit there";
  }
#endif
  asio::io_context io;
  // Port 0 lets the system pick a free port, which the client then reads from local_endpoint().
  tcp::acceptor acceptor(io, tcp::endpoint(asio::ip::address_v4::loopback(), 0));
  tcp::socket client(io);
  // Connecting before accept() does not block for good on one thread: the system completes the
  // handshake for a listening socket.
  client.connect(acceptor.local_endpoint());
  tcp::socket accepted = acceptor.accept();
  EXPECT_TRUE(quorvant::platform::bound_unacknowledged_time(
      static_cast<std::uintptr_t>(accepted.native_handle()), std::chrono::milliseconds(1500)));
#ifndef _WIN32
  unsigned int got = 0;
  socklen_t length = sizeof got;
  ASSERT_EQ(::getsockopt(accepted.native_handle(), IPPROTO_TCP, TCP_USER_TIMEOUT, &got, &length),
            0);
  // TCP_USER_TIMEOUT is in milliseconds, so 1500 ms must read back as 1500.
  EXPECT_EQ(got, 1500u);
#endif
}

}  // namespace
