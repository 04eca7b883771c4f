/*
 * Lets a write through or builds the answer that refuses it, asking the key file for its state on
 * every call. refusal() goes from no key, to a blocked address, to an unusable key, to the token
 * comparison; only a wrong or missing token reaches failure() and is counted. is_locked() shares
 * read_key(), so either path may be the one that logs a key file problem.
 */
#include "local_api/write_gate.h"

#include <fmt/format.h>

#include "local_api/bearer_credentials.h"

namespace quorvant::local_api {

namespace {

Answer unauthorised(std::string_view reason) {
  Answer answer = json_error_answer(401, reason);
  answer.headers.insert(answer.headers.begin(), {"WWW-Authenticate", "Bearer realm=\"quorvant\""});
  return answer;
}

}  // namespace

WriteGate::WriteGate(core::EnvLoader& env, platform::Clock& clock, core::Logger logger)
    : file_(env), clock_(clock), logger_(logger) {}

bool WriteGate::is_locked() {
  return read_key().kind != core::ApiKeyState::Kind::none;
}

core::ApiKeyState WriteGate::read_key() {
  core::ApiKeyState state = file_.read();
  if (state.kind != core::ApiKeyState::Kind::unusable) {
    // Forgetting the problem once the file is usable or gone makes the same problem log again if
    // it returns.
    reported_problem_.clear();
  } else if (state.problem != reported_problem_) {
    logger_.error(
        fmt::format("{}; writes on the local API are refused until it is mended", state.problem));
    reported_problem_ = state.problem;
  }
  return state;
}

std::optional<Answer> WriteGate::refusal(const RequestHead& head,
                                         const std::string& client_address) {
  const core::ApiKeyState key = read_key();
  if (key.kind == core::ApiKeyState::Kind::none) return std::nullopt;
  const FailedKeyAttempts::Time now{clock_.now()};
  // Checked before the token, so a blocked address gets 429 even with the right key and cannot
  // learn from the answer that a guess was right.
  if (attempts_.refuses(client_address, now)) {
    Answer answer = json_error_answer(
        429, "too many writes without the venue key from this address; wait a minute");
    answer.headers.push_back({"Retry-After", "60"});
    return answer;
  }
  if (key.kind == core::ApiKeyState::Kind::unusable) {
    return json_error_answer(503,
                             "the venue key on this rig cannot be read, so writes are refused");
  }
  const std::optional<std::string_view> token = bearer_token(head.authorization);
  if (token && core::same_key(*token, key.key)) return std::nullopt;
  return failure(client_address, !head.authorization.empty(), now);
}

Answer WriteGate::failure(const std::string& client_address, bool had_credentials,
                          FailedKeyAttempts::Time now) {
  // A failure that gets a value here is logged but still answered 401; the 429 comes from
  // refusal() on a later write.
  if (const auto refused_before = attempts_.record_failure(client_address, now)) {
    logger_.warning(fmt::format(
        "{} writes without the venue key from {} within a minute ({} more refused in its last "
        "refusal): its writes are refused for a minute",
        FailedKeyAttempts::kMostFailures, client_address, *refused_before));
  }
  return unauthorised(had_credentials ? "the venue key is wrong"
                                      : "this rig needs its venue key: send \"Authorization: "
                                        "Bearer KEY\"");
}

}  // namespace quorvant::local_api
