#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quorvant::local_api {

// The value of a Content-Length field read as one decimal integer: white
// space (space, tab) around it and a sign allowed. Digits past 64 bits give
// the largest 64-bit length, which is over every cap. nullopt when it is no
// integer (a list, "1.5", nothing) or negative: such a length cannot be read.
std::optional<std::uint64_t> read_content_length(std::string_view value);

// The HTTP parser reads a Content-Length of plain digits within 64 bits
// only. Rewrites in place, at the same length, the value of each whole
// Content-Length line of `head` (a request head, or as much of one as has
// arrived) that read_content_length() reads but the parser would not: a sign
// or too many digits become digits with leading zeros. True when a value was
// rewritten; false, with nothing rewritten, when there was none to rewrite or
// some value cannot be read.
bool write_content_lengths_plainly(std::string& head);

}  // namespace quorvant::local_api
