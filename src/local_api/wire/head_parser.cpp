#include "local_api/wire/head_parser.h"

#include <fmt/format.h>

#include <algorithm>
#include <boost/beast/core/string.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/range/iterator_range.hpp>
#include <iterator>
#include <string_view>

#include "local_api/stream/stream_query.h"
#include "local_api/wire/content_length.h"

namespace quorvant::local_api {

namespace beast = boost::beast;
namespace http = beast::http;

namespace {

std::optional<std::string> field_value(const http::fields& fields, http::field name) {
  const auto found = fields.find(name);
  if (found == fields.end()) return std::nullopt;
  return std::string(found->value());
}

// Every line of a list header as one list.
std::optional<std::string> list_value(const http::fields& fields, http::field name) {
  std::optional<std::string> list;
  for (const auto& line : boost::make_iterator_range(fields.equal_range(name))) {
    if (list) *list += ", ";
    list = list.value_or("") + std::string(line.value());
  }
  return list;
}

// The fields of a WebSocket upgrade, which only the stream reads.
RequestHead::UpgradeFields upgrade_fields(const http::fields& fields) {
  return {field_value(fields, http::field::host),
          list_value(fields, http::field::connection),
          list_value(fields, http::field::upgrade),
          field_value(fields, http::field::sec_websocket_key),
          field_value(fields, http::field::sec_websocket_version),
          list_value(fields, http::field::sec_websocket_extensions),
          fields.count(http::field::host) > 1,
          fields.count(http::field::sec_websocket_key) > 1};
}

bool is_authorization_line(std::string_view line) {
  constexpr std::string_view kName = "authorization:";
  return line.size() >= kName.size() && beast::iequals(line.substr(0, kName.size()), kName);
}

// The Authorization values of a whole head (`raw`, which the parser has
// taken as well-formed), from its own bytes: the parser trims white space at
// a value's end, and a key is compared exactly as it was sent.
std::vector<std::string> authorization_values(std::string_view raw) {
  std::vector<std::string> values;
  std::size_t start = raw.find("\r\n");
  while (start != std::string_view::npos && start + 2 < raw.size()) {
    start += 2;
    const std::size_t end = raw.find("\r\n", start);
    const std::string_view line =
        raw.substr(start, end == std::string_view::npos ? end : end - start);
    if (line.empty()) break;  // the blank line that ends the head
    if (is_authorization_line(line)) {
      std::string_view value = line.substr(line.find(':') + 1);
      value.remove_prefix(std::min(value.find_first_not_of(" \t"), value.size()));
      values.emplace_back(value);
    }
    start = end;
  }
  return values;
}

bool is_bad_content_length(const beast::error_code& error) {
  return error == http::error::bad_content_length || error == http::error::multiple_content_length;
}

// True when `line` ends in a well-formed version, "HTTP/" digit "." digit.
bool names_a_version(std::string_view line) {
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
  if (error == http::error::bad_version && names_a_version(request_line)) {
    return error_page(505, "Only HTTP/1.0 and HTTP/1.1 are spoken here.");
  }
  return error_page(400, fmt::format("The request could not be understood ({}).", error.message()));
}

}  // namespace

HeadParser::HeadParser(const LocalServerLimits& limits)
    : max_head_bytes_(limits.max_head_bytes), max_fields_(limits.max_header_fields) {
  start_parser();
}

void HeadParser::start_parser() {
  parser_.emplace();
  parser_->header_limit(static_cast<std::uint32_t>(max_head_bytes_));
  parser_->body_limit(boost::none);  // routing comes first; the body cap is ours
  parser_->eager(false);
}

HeadParser::Outcome HeadParser::parse(std::string& received) {
  if (received.empty()) return Outcome::need_more;
  beast::error_code error = put_plainly(received);
  if (error == http::error::need_more && has_bare_line_feed(received)) {
    // Cut, such a head would wait for a blank line of CR LF pairs that never
    // comes; whole, the same bytes are refused where the line feed stands.
    start_over(received);
    error = put_plainly(received);
  }
  return outcome_of(error, received);
}

RequestHead HeadParser::head() const {
  const auto& request = parser_->get();
  RequestHead head;
  head.method = std::string(request.method_string());
  head.target = std::string(request.target());
  if (parser_->is_header_done() && !length_unreadable_) {
    head.content_length = parser_->content_length().value_or(0);
  }
  head.version = request.version();
  if (is_stream_target(head.target)) head.upgrade = upgrade_fields(request.base());
  if (head.method == "POST" && parser_->is_header_done()) {
    head.authorization = authorization_values(used_);
  }
  return head;
}

// Puts `received` after what the parser has used. The parser refuses a
// Content-Length with a sign or past 64 bits; one that is a decimal integer
// all the same is written plainly, and the head parsed again from its start.
beast::error_code HeadParser::put_plainly(std::string& received) {
  beast::error_code error = put(received);
  while (is_bad_content_length(error)) {
    std::string whole = used_ + received;
    if (!write_content_lengths_plainly(whole)) break;
    used_.clear();
    received = std::move(whole);
    start_parser();
    error = put(received);
  }
  return error;
}

beast::error_code HeadParser::put(std::string& received) {
  beast::error_code error;
  const std::size_t used = parser_->put(boost::asio::buffer(received), error);
  used_.append(received, 0, used);
  received.erase(0, used);
  return error;
}

// The parser takes the head from its first byte again, all of it in one.
void HeadParser::start_over(std::string& received) {
  received.insert(0, used_);
  used_.clear();
  start_parser();
}

// Whether a line feed without its carriage return came in the head so far.
bool HeadParser::has_bare_line_feed(const std::string& received) {
  const std::size_t total = used_.size() + received.size();
  const auto at = [&](std::size_t i) {
    return i < used_.size() ? used_[i] : received[i - used_.size()];
  };
  for (; scanned_ < total && !bare_line_feed_; ++scanned_) {
    bare_line_feed_ = at(scanned_) == '\n' && (scanned_ == 0 || at(scanned_ - 1) != '\r');
  }
  return bare_line_feed_;
}

HeadParser::Outcome HeadParser::outcome_of(const beast::error_code& error,
                                           const std::string& received) {
  if (parser_->is_header_done()) {
    if (has_too_many_fields()) {
      refusal_ = error_page(431, "The request has too many header lines.");
      return Outcome::refused;
    }
    if (!lengths_are_integers()) {
      length_unreadable_ = true;
      return Outcome::unreadable_length;
    }
    return Outcome::complete;
  }
  if (!error || error == http::error::need_more) return Outcome::need_more;
  if (is_bad_content_length(error)) return Outcome::unreadable_length;
  const std::string_view rest(received);
  refusal_ = refusal_for(error, rest.substr(0, rest.find("\r\n")));
  return Outcome::refused;
}

bool HeadParser::has_too_many_fields() const {
  const auto& request = parser_->get();
  return static_cast<std::size_t>(std::distance(request.begin(), request.end())) > max_fields_;
}

// The parser takes a list of equal values ("15, 15") for one length; a
// length is one integer.
bool HeadParser::lengths_are_integers() const {
  for (const auto& field : parser_->get()) {
    if (field.name() == http::field::content_length && !read_content_length(field.value())) {
      return false;
    }
  }
  return true;
}

}  // namespace quorvant::local_api
