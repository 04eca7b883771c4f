#pragma once

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/output_file.h"

namespace quorvant::testing {

// A folder of files kept in memory, for the recorder: a test may stall its
// writes (a slow disk), make them fail (a full disk) or refuse new files.
class MemoryFileFolder final : public platform::FileFolder {
 public:
  std::unique_ptr<platform::OutputFile> create_new(const std::string& name) override;
  std::vector<platform::FolderFile> files() override;
  bool remove(const std::string& name) override;

  // A folder object that works on this one, for an owner that outlives
  // neither (a recorder the test destroys before it reads the files).
  std::unique_ptr<platform::FileFolder> handle();

  // Puts a file of `size` bytes there (an older recording, another file).
  void put(const std::string& name, std::size_t size);
  // The bytes written to `name` so far.
  std::string bytes(const std::string& name) const;
  // The names in the folder, sorted.
  std::vector<std::string> names() const;

  // While stalled, every write waits (until release()).
  void stall();
  void release();
  // Writes that come while it waits; a test waits for one to see the stall.
  int stalled_writes() const;
  // Writes and syncs throw from now on, as on a full disk.
  void fail_writes(bool fail);
  // create_new throws from now on.
  void fail_creates(bool fail);

 private:
  class File;
  class Handle;
  void write(const std::string& name, std::span<const std::byte> bytes);

  mutable std::mutex mutex_;
  std::condition_variable released_;
  std::map<std::string, std::shared_ptr<std::string>> files_;
  bool stalled_ = false;
  int stalled_writes_ = 0;
  bool fail_writes_ = false;
  bool fail_creates_ = false;
};

}  // namespace quorvant::testing
