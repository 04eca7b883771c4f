#include "backend/http_url.h"

#include <fmt/format.h>

#include <algorithm>
#include <boost/url/parse.hpp>
#include <cctype>

#include "backend/http_message.h"

namespace quorvant::backend {

namespace {

std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

}  // namespace

HttpUrl parse_http_url(std::string_view url) {
  const auto parsed = boost::urls::parse_uri(url);
  if (!parsed) throw HttpError(HttpFailure::not_sent, fmt::format("Invalid URL: {}", url));
  const boost::urls::url_view view = *parsed;

  const std::string scheme = lower(view.scheme());
  if (scheme == "https") {
    throw HttpError(HttpFailure::not_sent,
                    fmt::format("HTTPS is not supported (this client has no TLS): {}", url));
  }
  if (scheme != "http")
    throw HttpError(HttpFailure::not_sent,
                    fmt::format("Unsupported URL scheme \"{}\": {}", scheme, url));
  if (!view.has_authority() || view.encoded_host().empty()) {
    throw HttpError(HttpFailure::not_sent, fmt::format("URL without a host: {}", url));
  }

  HttpUrl out;
  out.host = view.encoded_host_address().decode();
  out.port = view.port().empty() ? "80" : std::string(view.port());
  out.host_header = std::string(view.encoded_host());
  if (!view.port().empty()) out.host_header += ":" + out.port;
  out.target = std::string(view.encoded_target());
  if (out.target.empty()) out.target = "/";
  return out;
}

}  // namespace quorvant::backend
