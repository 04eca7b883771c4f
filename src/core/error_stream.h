#pragma once

#include <mutex>
#include <ostream>
#include <streambuf>
#include <string>

#include "core/logging.h"

namespace quorvant::core {

// The stream the daemon's failure reports go to (the local API's bind failure
// and handler failures): each whole line goes to standard error, flushed, and
// then to `copy`, so the log file holds them too.
class ErrorStream final : public std::ostream {
 public:
  explicit ErrorStream(LineLog& copy);

 private:
  class LineBuffer final : public std::streambuf {
   public:
    explicit LineBuffer(LineLog& copy) : copy_(copy) {}

   protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* text, std::streamsize count) override;

   private:
    void take(char c);  // called with mutex_ held

    LineLog& copy_;
    std::mutex mutex_;
    std::string line_;
  };

  LineBuffer buffer_;
};

}  // namespace quorvant::core
