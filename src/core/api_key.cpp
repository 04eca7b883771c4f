/*
 * Checks, compares, reads, stores and removes the venue key kept in a one-line file. Reading turns
 * every standard exception into an unusable state, while storing and clearing let failures reach
 * the caller. Nothing is cached between calls.
 */
#include "core/api_key.h"

#include <fmt/format.h>

#include <exception>
#include <system_error>

#include "platform/file_replacement.h"
#include "platform/regular_file.h"

namespace quorvant::core {

namespace fs = std::filesystem;

namespace {

// The key, a line end and room for a text editor's habits; anything larger
// is not a key file.
constexpr std::size_t kMaxKeyFileBytes = 4 * 1024;

// Strips one line end at most: "\r\n" is tested first so no '\r' is left behind, and a second line
// end stays and fails the character check.
std::string_view without_line_end(std::string_view text) {
  if (text.ends_with("\r\n")) return text.substr(0, text.size() - 2);
  if (text.ends_with('\n')) return text.substr(0, text.size() - 1);
  return text;
}

}  // namespace

std::optional<std::string> api_key_problem(std::string_view key) {
  if (key.size() < kMinApiKeyLength) {
    return fmt::format("a venue key needs at least {} characters", kMinApiKeyLength);
  }
  if (key.size() > kMaxApiKeyLength) {
    return fmt::format("a venue key has at most {} characters", kMaxApiKeyLength);
  }
  for (const char c : key) {
    // Bytes above 0x7f fail whether char is signed (negative, below 0x21) or unsigned (above
    // 0x7e).
    if (c < 0x21 || c > 0x7e) {
      return std::string("a venue key is printable ASCII without spaces");
    }
  }
  return std::nullopt;
}

bool same_key(std::string_view given, std::string_view key) {
  // A shorter `given` is repeated to fill the loop, so "ab" matches every byte of "abab"; only
  // this length flag makes the result false.
  unsigned char difference = given.size() == key.size() ? 0 : 1;
  for (std::size_t i = 0; i < key.size(); ++i) {
    const char other = given.empty() ? '\0' : given[i % given.size()];
    difference |= static_cast<unsigned char>(other ^ key[i]);
  }
  return difference == 0;
}

ApiKeyState ApiKeyFile::read() {
  ApiKeyState state;
  fs::path file;
  try {
    file = path();
    const std::optional<std::string> text = platform::read_regular_file(file, kMaxKeyFileBytes);
    if (!text) return state;
    const std::string_view key = without_line_end(*text);
    if (const auto problem = api_key_problem(key)) {
      state.kind = ApiKeyState::Kind::unusable;
      state.problem = fmt::format("{} holds no usable venue key ({})", file.string(), *problem);
      return state;
    }
    state.kind = ApiKeyState::Kind::key;
    // Copied, because the view points into `text`, which ends with this block.
    state.key = std::string(key);
  } catch (const std::exception& failure) {
    state.kind = ApiKeyState::Kind::unusable;
    state.problem = fmt::format("the venue key cannot be read: {}", failure.what());
  }
  return state;
}

void ApiKeyFile::store(const std::string& key) {
  const fs::path file = path();
  // The added line end is the one read() strips again.
  platform::replace_file(file, file.parent_path() / "api-key.tmp", key + "\n",
                         platform::FileReaders::owner_only);
}

bool ApiKeyFile::clear() {
  const fs::path file = path();
  std::error_code error;
  // A missing file gives false without an error, so clearing twice does not throw.
  const bool removed = fs::remove(file, error);
  if (error)
    throw std::runtime_error(fmt::format("cannot remove {}: {}", file.string(), error.message()));
  return removed;
}

}  // namespace quorvant::core
