#pragma once

#include <string>

// One GET /status on 127.0.0.1:`port` over a fresh connection, read to the
// end: the whole answer, head and body. Throws std::runtime_error when the
// connection is refused.
std::string get_status(unsigned short port);
