#pragma once

#include <string_view>

#include "core/env_loader.h"
#include "core/logging.h"
#include "local_api/wire/answer.h"

namespace quorvant::local_api {

// POST "/setup": assigns the rig id, in the environment at once and in the
// production env file for the next start.
class SetupEndpoint {
 public:
  SetupEndpoint(core::EnvLoader& env, const core::Logger& logger);

  // Takes the request `body` (a JSON object with "rigId"). A falsy or
  // unacceptable rig id gets a bare 400 with nothing logged or changed; any
  // failure (not a JSON object, a rig id that is not a string, a file that
  // cannot be written) is logged as "Error handling local setup: {error}" and
  // answered with a bare 500. Never throws.
  Answer handle(std::string_view body);

 private:
  core::EnvLoader& env_;
  core::Logger logger_;
};

}  // namespace quorvant::local_api
