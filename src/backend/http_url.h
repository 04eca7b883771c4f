#pragma once

#include <string>
#include <string_view>

namespace quorvant::backend {

// Where one HTTP request goes, read from its absolute URL.
struct HttpUrl {
  std::string host;         // name or address to connect to (an IPv6 address without brackets)
  std::string port;         // "80" when the URL names none
  std::string host_header;  // the Host header: the authority's host, with ":port" when it has one
  std::string target;       // path and query as written, "/" when both are empty
};

// Reads an absolute "http://" URL. Throws HttpError when the text is not such
// a URL with a host, and for any other scheme: "https" included, since this
// client has no TLS and must never send such a request in plain text.
HttpUrl parse_http_url(std::string_view url);

}  // namespace quorvant::backend
