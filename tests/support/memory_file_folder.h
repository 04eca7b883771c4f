#pragma once

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/output_file.h"

namespace quorvant::testing {

// A folder of files kept in memory, for the recorder: a test may stall its
// writes (a slow disk), make them fail (a failing disk), give it a disk of a
// set size (that fills up), refuse new files, or remove the folder or a file
// while it is written.
class MemoryFileFolder final : public platform::FileFolder {
 public:
  std::unique_ptr<platform::OutputFile> create_new(const std::string& name) override;
  std::vector<platform::FolderFile> files() override;
  bool remove(const std::string& name) override;
  bool make_if_missing() override;
  std::optional<platform::DiskSpace> space() override;

  // A folder object that works on this one, for an owner that outlives
  // neither (a recorder the test destroys before it reads the files).
  std::unique_ptr<platform::FileFolder> handle();

  // Puts a file of `size` bytes there (an older recording, another file);
  // past 64 KiB only its size is kept (a disk of gigabytes in a test).
  void put(const std::string& name, std::uint64_t size);
  // The bytes written to `name` so far.
  std::string bytes(const std::string& name) const;
  // The names in the folder, sorted.
  std::vector<std::string> names() const;

  // While stalled, every write waits (until release()).
  void stall();
  void release();
  // Writes that come while it waits; a test waits for one to see the stall.
  int stalled_writes() const;
  // Writes and syncs throw from now on, as on a failing disk.
  void fail_writes(bool fail);
  // create_new throws from now on.
  void fail_creates(bool fail);
  // From now on the folder lies on a disk of `total` bytes of which `others`
  // hold files outside it: a write past the rest throws DiskFullError, and
  // space() tells what is left (unless `told` is false: a disk that cannot
  // say). Without a disk, space() is unknown and writes always find room.
  void set_disk(std::uint64_t total, std::uint64_t others, bool told = true);
  // The folder and its files go, as `rm -r` would take them; files open in
  // it take writes that are lost. make_if_missing() brings the folder back.
  void remove_folder();
  // How often make_if_missing() had to make the folder.
  int made_again() const;

 private:
  class File;
  class Handle;
  void write(const std::string& name, const std::shared_ptr<std::string>& data,
             std::span<const std::byte> bytes);
  bool linked(const std::string& name, const std::shared_ptr<std::string>& data) const;
  bool linked_locked(const std::string& name, const std::shared_ptr<std::string>& data) const;
  std::uint64_t used_locked() const;
  std::uint64_t size_locked(const std::string& name, const std::string& bytes) const;

  static constexpr std::uint64_t kMaxBytesHeld = 64 * 1024;

  mutable std::mutex mutex_;
  std::condition_variable released_;
  std::map<std::string, std::shared_ptr<std::string>> files_;
  std::map<std::string, std::uint64_t> claimed_;  // sizes of files put without their bytes
  bool stalled_ = false;
  int stalled_writes_ = 0;
  bool fail_writes_ = false;
  bool fail_creates_ = false;
  std::optional<platform::DiskSpace> disk_;  // `available` holds the others' bytes
  bool space_told_ = true;
  bool missing_ = false;
  int made_again_ = 0;
};

}  // namespace quorvant::testing
