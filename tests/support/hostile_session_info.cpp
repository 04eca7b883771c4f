/*
 * Builds YAML texts by growing a head line by line to a wished size and then closing with the same
 * tail. Each shape supplies its head and a function from a running number to the next line, and
 * hostile_session_infos() gathers the shapes under names.
 */
#include "hostile_session_info.h"

#include "base/json.h"

namespace quorvant::testing {

namespace {

constexpr const char* kSoundTail = "DriverInfo:\n DriverCarIdx: 0\n...\n";

// `line(i)` appended after `head` until the text reaches `bytes`.
template <class Line>
std::string filled(std::string head, std::size_t bytes, Line line) {
  // The size is tested before each append, so the text without its tail passes `bytes` by less
  // than one line. When `head` is already that long, no line is added.
  for (std::size_t i = 0; head.size() < bytes; ++i) head += line(i);
  return head + kSoundTail;
}

std::string deep_maps(std::size_t bytes) {
  // A chain of maps one level short of the nesting limit, under a new key
  // each time, so every chain is parsed and converted whole.
  return filled("---\nWeekendInfo:\n", bytes, [](std::size_t i) {
    std::string chain = " K" + std::to_string(i) + ":\n";
    // Were kMaxJsonDepth 5, chain 0 would be K0 at indent 1, k at 2 and 3, and v at 4.
    for (int depth = 2; depth < kMaxJsonDepth - 1; ++depth) {
      chain += std::string(static_cast<std::size_t>(depth), ' ') + "k:\n";
    }
    return chain + std::string(kMaxJsonDepth - 1, ' ') + "v: 1\n";
  });
}

std::string long_list(std::size_t bytes) {
  return filled("---\nWeekendInfo:\n Items:\n", bytes,
                [](std::size_t i) { return " - " + std::to_string(i) + "\n"; });
}

std::string flow_map(std::size_t bytes) {
  std::string yaml = filled("---\nWeekendInfo: {", bytes, [](std::size_t i) {
    return "k" + std::to_string(i) + ": " + std::to_string(i) + ", ";
  });
  // filled() leaves the map open after a comma, so a last entry and the brace go in before the
  // tail, as in {k0: 0, z: 0}.
  yaml.insert(yaml.find(kSoundTail), "z: 0}\n");
  return yaml;
}

std::string many_aliases(std::size_t bytes) {
  return filled("---\nWeekendInfo:\n A: &a abcdefghijklmnop\n", bytes,
                [](std::size_t i) { return " K" + std::to_string(i) + ": *a\n"; });
}

}  // namespace

std::string many_keys_session_info(std::size_t bytes) {
  return filled("---\nWeekendInfo:\n", bytes, [](std::size_t i) {
    return " Key" + std::to_string(i) + ": value " + std::to_string(i) + "\n";
  });
}

std::vector<HostileSessionInfo> hostile_session_infos(std::size_t bytes) {
  return {{"many keys", many_keys_session_info(bytes)},
          {"deep maps", deep_maps(bytes)},
          {"long list", long_list(bytes)},
          {"flow map", flow_map(bytes)},
          {"many aliases", many_aliases(bytes)}};
}

}  // namespace quorvant::testing
