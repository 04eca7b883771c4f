#include "platform/file_change_watch.h"

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "platform/posix/file_descriptor.h"

namespace quorvant::platform {

namespace {

// What happens to a folder's entries, and to the folder itself.
constexpr std::uint32_t kFolderEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO |
                                        IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_DELETE_SELF |
                                        IN_MOVE_SELF | IN_ONLYDIR;
// What happens to a file in place; through a symbolic link, to its target.
// IN_ATTRIB covers the loss of a link, as when the target is replaced.
constexpr std::uint32_t kFileEvents =
    IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_DELETE_SELF | IN_MOVE_SELF;

// inotify: the kernel queues an event during the call that makes the change,
// so once an edit has returned, the next look at the queue sees it.
class InotifyWatch final : public FileChangeWatch {
 public:
  void restart() override {
    queue_ = FileDescriptor(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    watched_.clear();
    vouching_ = queue_.valid();
  }

  bool add(const std::filesystem::path& path) override {
    if (!vouching_) return false;
    const int folder = ::inotify_add_watch(queue_.get(), folder_of(path).c_str(), kFolderEvents);
    if (folder < 0) return vouching_ = false;
    // Nothing there is watched through the folder; anything else that cannot
    // be watched (a dangling link, say, whose target may appear) is not.
    const int file = ::inotify_add_watch(queue_.get(), path.c_str(), kFileEvents);
    if (file < 0 && !(errno == ENOENT && nothing_at(path))) return vouching_ = false;
    watched_.push_back(Watched{folder, path.filename().string(), file});
    return true;
  }

  bool unchanged() override {
    if (!vouching_ || watched_.empty()) return false;
    alignas(inotify_event) char buffer[4096];
    for (;;) {
      const ssize_t got = ::read(queue_.get(), buffer, sizeof buffer);
      if (got < 0 && errno == EAGAIN) return vouching_;
      if (got <= 0) return vouching_ = false;
      for (ssize_t at = 0; at < got;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        if (concerns_a_watched_file(*event)) vouching_ = false;
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
  }

 private:
  struct Watched {
    int folder;        // the watch of the folder the file is in
    std::string name;  // the file's name in it
    int file;          // the watch of the file itself; negative when none was there
  };

  static std::filesystem::path folder_of(const std::filesystem::path& path) {
    return path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
  }

  static bool nothing_at(const std::filesystem::path& path) {
    struct stat link {};
    return ::lstat(path.c_str(), &link) != 0 && errno == ENOENT;
  }

  // Events of other files in a watched folder do not count.
  bool concerns_a_watched_file(const inotify_event& event) const {
    if (event.mask & (IN_Q_OVERFLOW | IN_IGNORED)) return true;
    for (const Watched& watched : watched_) {
      if (event.wd == watched.file) return true;
      if (event.wd != watched.folder) continue;
      if (event.len == 0 || watched.name == event.name)
        return true;  // the folder itself, or the file
    }
    return false;
  }

  FileDescriptor queue_;
  std::vector<Watched> watched_;
  bool vouching_ = false;
};

}  // namespace

std::unique_ptr<FileChangeWatch> make_file_change_watch() {
  return std::make_unique<InotifyWatch>();
}

}  // namespace quorvant::platform
