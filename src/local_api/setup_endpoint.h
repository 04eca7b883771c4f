#pragma once

#include <string_view>

#include "core/env_loader.h"
#include "core/logging.h"
#include "local_api/answer.h"

// POST "/setup": assigns the rig id, in the environment at once and in the
// production env file for the next start.
class SetupEndpoint {
 public:
  SetupEndpoint(EnvLoader& env, const Logger& logger);

  // Takes the request `body` (a JSON object with "rigId"). A falsy or
  // unacceptable rig id gets a bare 400 with nothing logged or changed; any
  // failure (not a JSON object, a rig id that is not a string, a file that
  // cannot be written) is logged as "Error handling local setup: {error}" and
  // answered with a bare 500. Never throws.
  Answer handle(std::string_view body);

 private:
  EnvLoader& env_;
  Logger logger_;
};
