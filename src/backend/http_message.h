#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace quorvant::backend {

// The plain data of one HTTP exchange, shared by our HTTP client pieces and
// anything else (servers, emulators, tests) that speaks HTTP with them.

struct HttpHeader {
  std::string name;
  std::string value;
  bool operator==(const HttpHeader&) const = default;
};

struct HttpRequest {
  std::string method;               // "GET", "POST", ...
  std::string url;                  // absolute "http://" URL, used exactly as given
  std::vector<HttpHeader> headers;  // sent in this order, after Host
  std::string body;                 // sent with its Content-Length when not empty or a POST
};

struct HttpResponse {
  int status = 0;
  std::string reason;  // the reason phrase as the peer sent it
  std::vector<HttpHeader> headers;
  std::string body;
};

// A failed exchange. what() is one line that names the cause and the URL.
class HttpError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace quorvant::backend
