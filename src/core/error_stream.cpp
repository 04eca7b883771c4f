/*
 * Characters from several threads gather in one pending line under a mutex. A newline sends it to
 * standard error first, then to the log copy; text without a newline stays pending.
 */
#include "core/error_stream.h"

#include <cstdio>

namespace quorvant::core {

ErrorStream::ErrorStream(LineLog& copy) : std::ostream(nullptr), buffer_(copy) {
  // The base is built before buffer_, so it starts without a buffer; attaching one here also
  // clears badbit.
  rdbuf(&buffer_);
}

ErrorStream::LineBuffer::int_type ErrorStream::LineBuffer::overflow(int_type c) {
  if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
  std::lock_guard lock(mutex_);
  take(traits_type::to_char_type(c));
  return c;
}

std::streamsize ErrorStream::LineBuffer::xsputn(const char* text, std::streamsize count) {
  std::lock_guard lock(mutex_);
  for (std::streamsize i = 0; i < count; ++i) take(text[i]);
  return count;
}

void ErrorStream::LineBuffer::take(char c) {
  if (c != '\n') {
    line_ += c;
    return;
  }
  const std::string whole = line_ + '\n';
  std::fwrite(whole.data(), 1, whole.size(), stderr);
  std::fflush(stderr);
  copy_.append_line(line_);
  line_.clear();
}

}  // namespace quorvant::core
