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

// Why an exchange failed, as the metrics tell failures apart.
enum class HttpFailure {
  not_sent,       // the URL or a header value cannot be sent
  no_connection,  // refused, unreachable or an unknown host
  timed_out,
  broken,        // the connection failed while sending or reading
  bad_answer,    // cut off, not HTTP, or not the JSON expected
  error_status,  // a 4xx or 5xx answer where success was needed
};

// A failed exchange. what() is one line that names the cause and the URL.
class HttpError : public std::runtime_error {
 public:
  HttpError(HttpFailure failure, const std::string& what)
      : std::runtime_error(what), failure_(failure) {}
  HttpFailure failure() const noexcept { return failure_; }

 private:
  HttpFailure failure_;
};

}  // namespace quorvant::backend
