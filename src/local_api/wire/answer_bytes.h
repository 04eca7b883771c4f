#pragma once

#include <boost/asio/ip/tcp.hpp>
#include <cstddef>
#include <ostream>
#include <string>
#include <string_view>

#include "local_api/wire/answer.h"

namespace quorvant::local_api {

// An answer as it goes on the wire: its head, its body, then the pieces of a
// late body, each kept alive until it has gone out.
struct AnswerBytes {
  std::string head;
  std::string body;
  BodyPieces pieces;

  // Calls `visit` with each part in order, as a string_view.
  template <class Visit>
  void for_each_part(Visit visit) const {
    visit(std::string_view(head));
    visit(std::string_view(body));
    for (const auto& piece : pieces) visit(std::string_view(*piece));
  }

  std::size_t size() const;
};

// The bytes of `answer`, dated `date`. A late body is built here, before
// anything is sent, so that head and body leave in one write; one that cannot
// be built is reported on `errors` for `client`, and the head leaves alone,
// as if the build had failed after it.
AnswerBytes answer_bytes(Answer answer, std::string_view date, std::ostream& errors,
                         const boost::asio::ip::tcp::endpoint& client);

// Reports on `errors` that the request from `client` failed, naming it as
// "address:port". The name is written only here, as few requests fail.
void report_request_failure(std::ostream& errors, const boost::asio::ip::tcp::endpoint& client,
                            std::string_view what);

}  // namespace quorvant::local_api
