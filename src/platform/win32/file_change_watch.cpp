#include "platform/file_change_watch.h"

namespace quorvant::platform {

namespace {

// Vouches for nothing, so readers look at their files each time, as they did
// before change notifications were used on Linux; the directory change
// notifications of Windows are not used yet.
class NoChangeWatch final : public FileChangeWatch {
 public:
  void restart() override {}
  bool add(const std::filesystem::path&) override { return false; }
  bool unchanged() override { return false; }
};

}  // namespace

std::unique_ptr<FileChangeWatch> make_file_change_watch() {
  return std::make_unique<NoChangeWatch>();
}

}  // namespace quorvant::platform
