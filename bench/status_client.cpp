/*
 * Fetches /status over a plain blocking socket and builds the loopback addresses that the
 * benchmarks connect to. The end of an answer is the server closing the connection, so it suits
 * servers that close after each one.
 */
#include "status_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>
#include <string_view>

sockaddr_in loopback(unsigned short port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  // Port and address go into the structure in network byte order.
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

std::string get_status(unsigned short port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  const sockaddr_in address = loopback(port);
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    throw std::runtime_error("connect failed");
  }
  static constexpr std::string_view kRequest = "GET /status HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
  ::send(fd, kRequest.data(), kRequest.size(), MSG_NOSIGNAL);
  std::string answer;
  char buffer[64 * 1024];
  // Appends by length, so zero bytes survive. An error ends the loop like a close does, and what
  // came so far is returned.
  for (ssize_t got; (got = ::recv(fd, buffer, sizeof buffer, 0)) > 0;) answer.append(buffer, got);
  ::close(fd);
  return answer;
}
