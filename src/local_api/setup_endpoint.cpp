/*
 * Handles a setup request by checking the rig id in the body, storing it and logging the result;
 * refused values get 400, while anything thrown on the way is logged and gets 500.
 */
#include "local_api/setup_endpoint.h"

#include <fmt/format.h>

#include <exception>
#include <stdexcept>

#include "local_api/json_body.h"
#include "local_api/rig_id_rules.h"

namespace quorvant::local_api {

SetupEndpoint::SetupEndpoint(core::EnvLoader& env, const core::Logger& logger)
    : env_(env), logger_(logger) {}

Answer SetupEndpoint::handle(std::string_view body) {
  try {
    const Json request = parse_json_object(body);
    const auto it = request.find("rigId");
    // A missing, null, "" or 0 rigId ends here with 400; a truthy non-string such as 7 passes and
    // throws below, giving 500.
    if (it == request.end() || !request_truthy(*it)) return bare_answer(400);
    if (!it->is_string()) throw std::runtime_error("rigId is not a string");
    const std::string rig_id = it->get<std::string>();
    if (!is_acceptable_rig_id(rig_id)) return bare_answer(400);
    env_.store_rig_id(rig_id);
    logger_.info(fmt::format("Local Rig ID Setup successful: {}", rig_id));
    return success_answer();
  } catch (const std::exception& error) {
    logger_.error(fmt::format("Error handling local setup: {}", error.what()));
    return bare_answer(500);
  }
}

}  // namespace quorvant::local_api
