/*
 * Gives the daemon its end of the supervisor block. open_supervisor_link() reads the descriptor
 * number from the environment, and the link then writes beats and refusal straight into the shared
 * memory. A missing variable, a malformed number or a failed open all give nullptr.
 */
#include "platform/supervisor_link.h"

#include <charconv>
#include <exception>
#include <optional>
#include <string>

#include "platform/environment.h"
#include "platform/posix/fault_backtrace.h"
#include "platform/posix/supervisor_block_mapping.h"

namespace quorvant::platform {

namespace {

class PosixSupervisorLink final : public SupervisorLink {
 public:
  explicit PosixSupervisorLink(SupervisorBlockMapping mapping) : mapping_(std::move(mapping)) {}

  // Relaxed order is enough, since the count stands alone and publishes no other data.
  void beat() override { mapping_.block().beats.fetch_add(1, std::memory_order_relaxed); }
  void report_refused() override { mapping_.block().refused.store(1); }
  void report_faults_to(const std::filesystem::path& folder) override {
    install_fault_backtrace(folder, mapping_.block());
  }

 private:
  SupervisorBlockMapping mapping_;
};

std::optional<int> descriptor(const std::string& text) {
  int fd = -1;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), fd);
  // The whole text must be a non-negative number: "7" gives 7, while "7x", "-1", an empty text or
  // one too large for int gives nullopt.
  if (error != std::errc{} || end != text.data() + text.size() || fd < 0) return std::nullopt;
  return fd;
}

}  // namespace

std::unique_ptr<SupervisorLink> open_supervisor_link(Environment& environment) {
  const auto text = environment.get(kSupervisorLinkVariable);
  if (!text) return nullptr;
  const auto fd = descriptor(*text);
  if (!fd) return nullptr;
  try {
    return std::make_unique<PosixSupervisorLink>(SupervisorBlockMapping::open(*fd));
  } catch (const std::exception&) {
    return nullptr;
  }
}

}  // namespace quorvant::platform
