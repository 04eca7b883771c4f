// Request bodies of the local API: the same bytes as a POST /command body
// (with the hardware command it starts run to its end) and as a POST /setup
// body, each against fresh fakes of everything the endpoints reach.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "local_api/command_endpoint.h"
#include "local_api/setup_endpoint.h"
#include "local_api_world.h"

using namespace quorvant;
using namespace quorvant::local_api;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view body(reinterpret_cast<const char*>(data), size);
  LocalApiWorld world;
  const LocalApiServices services = world.services();
  CommandEndpoint(services.state, services.env, services.commands, services.kicks, services.workers,
                  services.logger)
      .handle(body);
  world.workers.run_all();
  SetupEndpoint(services.env, services.logger).handle(body);
  return 0;
}
