#pragma once

#include <optional>
#include <string>

#include "core/api_key.h"
#include "core/logging.h"
#include "local_api/failed_key_attempts.h"
#include "local_api/wire/answer.h"
#include "local_api/wire/request_head.h"
#include "platform/clock.h"

namespace quorvant::local_api {

// The venue key's lock on the writes (POST /command and /setup). With no key
// set every write passes as before. With one set, a write must carry it as
// "Authorization: Bearer KEY"; reads stay open, as the overlays need them.
// Runs on the server thread only.
class WriteGate {
 public:
  WriteGate(core::EnvLoader& env, platform::Clock& clock, core::Logger logger);

  // The refusal of the write `head` from `client_address` (its body unread),
  // or nullopt when it may run: 401 without the right key, 429 while the
  // address is refused for guessing, 503 while the key file is there but
  // unusable (a venue that set a key meant to lock the writes).
  std::optional<Answer> refusal(const RequestHead& head, const std::string& client_address);

  // True when a key file is there (usable or not): the preflight then also
  // allows the Authorization header.
  bool is_locked();

 private:
  core::ApiKeyState read_key();
  Answer failure(const std::string& client_address, bool had_credentials,
                 FailedKeyAttempts::Time now);

  core::ApiKeyFile file_;
  platform::Clock& clock_;
  core::Logger logger_;
  FailedKeyAttempts attempts_;
  std::string reported_problem_;  // the unusable file's problem, logged once
};

}  // namespace quorvant::local_api
