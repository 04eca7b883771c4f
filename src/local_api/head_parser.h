#pragma once

#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/parser.hpp>
#include <string>

#include "local_api/answer.h"
#include "local_api/request_head.h"
#include "local_api/server_limits.h"

namespace quorvant::local_api {

// Parses a request head as its bytes arrive. The request line counts even
// when the Content-Length cannot be read, so that the request can be routed
// before anything else is decided.
class HeadParser {
 public:
  explicit HeadParser(const LocalServerLimits& limits);

  enum class Outcome {
    need_more,          // the head is not whole yet
    complete,           // head() is the request's head
    unreadable_length,  // the Content-Length is not a non-negative integer
    refused,            // refusal() is the answer; the handler never sees it
  };

  // Parses what it can of `received` and erases the bytes it has used: after
  // `complete`, what remains is the start of the body.
  Outcome parse(std::string& received);

  // The head after `complete`, or after `unreadable_length` (its length then 0).
  RequestHead head() const;

  // The refusal after `refused`: 400, 431 or 505 with a short page.
  const Answer& refusal() const { return refusal_; }

 private:
  bool has_too_many_fields() const;

  boost::beast::http::request_parser<boost::beast::http::empty_body> parser_;
  std::size_t max_fields_;
  Answer refusal_;
};

}  // namespace quorvant::local_api
