#pragma once

#include <netinet/in.h>

#include <string>

// One GET /status on 127.0.0.1:`port` over a fresh connection, read to the
// end: the whole answer, head and body. Throws std::runtime_error when the
// connection is refused.
std::string get_status(unsigned short port);

// 127.0.0.1:`port`.
sockaddr_in loopback(unsigned short port);
