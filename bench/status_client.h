#pragma once

#include <netinet/in.h>

#include <string>

// How a client opens its connection. A blocking one sends the moment
// connect returns, so its request is in the socket before the server has
// taken the connection; one that connects without blocking (browsers, Node,
// wrk and most pollers) waits until the socket is writable, then sends, so
// the server has usually taken the connection first and finds it empty.
enum class ConnectStyle { blocking, nonblocking };

// One GET /status on 127.0.0.1:`port` over a fresh connection, read to the
// end: the whole answer, head and body. Throws std::runtime_error when the
// connection is refused.
std::string get_status(unsigned short port, ConnectStyle style = ConnectStyle::blocking);

// The name of `style` in a benchmark's label.
const char* style_name(ConnectStyle style);

// 127.0.0.1:`port`.
sockaddr_in loopback(unsigned short port);
