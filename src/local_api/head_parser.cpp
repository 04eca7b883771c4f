/*
 * Feeds the bytes received so far to Beast's parser and sorts the result into an outcome for the
 * connection. `parse` is called again with more bytes appended for as long as it returns
 * `need_more`; the parser keeps its state between calls. `head` and `refusal` then read what the
 * last call left behind.
 */
#include "local_api/head_parser.h"

#include <fmt/format.h>

#include <boost/beast/http/error.hpp>
#include <iterator>
#include <string_view>

namespace quorvant::local_api {

namespace beast = boost::beast;
namespace http = beast::http;

namespace {

// Conflicting repeats of the field count as unreadable too, since no single length can be taken
// from them.
bool is_bad_content_length(const beast::error_code& error) {
  return error == http::error::bad_content_length || error == http::error::multiple_content_length;
}

// True when `line` ends in a well-formed version, "HTTP/" digit "." digit.
bool names_a_version(std::string_view line) {
  // Eight is the length of "HTTP/1.1". A line ending in "HTTP/2.0" passes, one ending in "HTTP/x"
  // does not.
  if (line.size() < 8) return false;
  const std::string_view version = line.substr(line.size() - 8);
  const auto digit = [](char c) { return c >= '0' && c <= '9'; };
  return version.starts_with("HTTP/") && digit(version[5]) && version[6] == '.' &&
         digit(version[7]);
}

// The refusal of a head the HTTP layer cannot parse; `request_line` is its
// first line as far as it arrived.
Answer refusal_for(const beast::error_code& error, std::string_view request_line) {
  if (error == http::error::header_limit) return error_page(431, "The request head is too large.");
  // Beast gives the same error for a malformed version as for an unsupported one, so the line
  // itself decides between 505 and 400.
  if (error == http::error::bad_version && names_a_version(request_line)) {
    return error_page(505, "Only HTTP/1.0 and HTTP/1.1 are spoken here.");
  }
  return error_page(400, fmt::format("The request could not be understood ({}).", error.message()));
}

}  // namespace

HeadParser::HeadParser(const LocalServerLimits& limits) : max_fields_(limits.max_header_fields) {
  parser_.header_limit(static_cast<std::uint32_t>(limits.max_head_bytes));
  parser_.body_limit(boost::none);  // routing comes first; the body cap is ours
  // Makes the parser stop at the end of the head, so body bytes stay in `received` for the
  // connection.
  parser_.eager(false);
}

HeadParser::Outcome HeadParser::parse(std::string& received) {
  if (received.empty()) return Outcome::need_more;
  beast::error_code error;
  const std::size_t used = parser_.put(boost::asio::buffer(received), error);
  received.erase(0, used);
  if (parser_.is_header_done()) {
    if (!has_too_many_fields()) return Outcome::complete;
    refusal_ = error_page(431, "The request has too many header lines.");
    return Outcome::refused;
  }
  if (!error || error == http::error::need_more) return Outcome::need_more;
  // The request line is parsed before the fields, so `head` can already give the method and target
  // here.
  if (is_bad_content_length(error)) return Outcome::unreadable_length;
  const std::string_view rest(received);
  refusal_ = refusal_for(error, rest.substr(0, rest.find("\r\n")));
  return Outcome::refused;
}

RequestHead HeadParser::head() const {
  const auto& request = parser_.get();
  RequestHead head;
  head.method = std::string(request.method_string());
  head.target = std::string(request.target());
  // Beast defines the length only once the head is done, hence the check. A request without a
  // Content-Length gets 0.
  if (parser_.is_header_done()) head.content_length = parser_.content_length().value_or(0);
  return head;
}

bool HeadParser::has_too_many_fields() const {
  const auto& request = parser_.get();
  // Counts field lines, so a repeated name counts each time. With a limit of 100, the 101st line
  // brings the refusal.
  return static_cast<std::size_t>(std::distance(request.begin(), request.end())) > max_fields_;
}

}  // namespace quorvant::local_api
