#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/env_loader.h"

namespace quorvant::core {

// The venue key: a secret set on the rig that the writes on port 3009
// (POST /command and /setup) must carry once it is set. It lives in a file of
// its own in the config directory, because every setup rewrites the
// production env file to its one RIG_ID line.

inline constexpr std::size_t kMinApiKeyLength = 16;
// A key is sent in a header line on every write; far more than any
// generated key needs, and small enough to compare at once.
inline constexpr std::size_t kMaxApiKeyLength = 256;

// Why `key` cannot be a venue key, or nullopt when it can: from
// kMinApiKeyLength to kMaxApiKeyLength characters of printable ASCII, no
// space (a bearer token is one word). The text never quotes the key.
std::optional<std::string> api_key_problem(std::string_view key);

// True when `given` is `key`, in a time that depends on the length of `key`
// only, so that timing tells a guesser nothing about how much was right.
bool same_key(std::string_view given, std::string_view key);

// What the key file holds right now.
struct ApiKeyState {
  enum class Kind {
    none,      // no file: the writes are open, as without a key
    key,       // `key` is the venue key
    unusable,  // something is there that is no key: the writes stay locked
  };
  Kind kind = Kind::none;
  std::string key;
  std::string problem;  // for unusable: why, naming the path, never the content
};

// The key file, "api-key" in the config directory, read afresh on every
// call (setting or clearing the key needs no restart).
class ApiKeyFile {
 public:
  explicit ApiKeyFile(EnvLoader& env) : env_(env) {}

  // The file as it is now. Never throws: a file that cannot be read as a
  // small regular file holding one key (a FIFO, a folder, an 8 MB file, a
  // short key) is `unusable`, since a venue that set a key meant to lock.
  ApiKeyState read();

  // Stores `key` (which must pass api_key_problem), readable by the user
  // only, by a temporary file and a rename. Throws std::runtime_error.
  void store(const std::string& key);

  // Removes the key file; true when there was one. Throws when it is there
  // and cannot be removed.
  bool clear();

  std::filesystem::path path() { return env_.get_config_dir() / "api-key"; }

 private:
  EnvLoader& env_;
};

}  // namespace quorvant::core
