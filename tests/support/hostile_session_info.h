#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace quorvant::testing {

// Session-info texts that cost a reader the most for their size, each about
// `bytes` long, with a sound DriverInfo section after the hostile one.
struct HostileSessionInfo {
  std::string name;
  std::string yaml;
};

// One section of that many keys; maps nested as deep as a section may go,
// again and again; one list of that many items; one line of a flow map;
// that many aliases of one anchor.
std::vector<HostileSessionInfo> hostile_session_infos(std::size_t bytes);

// The keys shape alone: WeekendInfo with keys until the text has `bytes`.
std::string many_keys_session_info(std::size_t bytes);

}  // namespace quorvant::testing
