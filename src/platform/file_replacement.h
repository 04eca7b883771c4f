#pragma once

#include <filesystem>
#include <string_view>

namespace quorvant::platform {

// Replaces the file at `target` with `content`, so that after a crash or a
// power cut `target` holds either its old content or all of the new. The
// content goes to `temporary` first, created exclusively (a stale file left
// there by a crash is removed first; a link or anything else is never
// written through) and flushed to disk before it is renamed over `target`.
// A failure leaves `target` as it was and no file of ours at `temporary`;
// it throws std::runtime_error naming the step that failed.
// `readers`: who may read the new file. owner_only is for secrets: on POSIX
// the file is created with mode 0600; on Windows a file in the user's own
// profile folder is readable only by that user (and the system's
// administrators) through the folder's inherited access list.
enum class FileReaders { anyone, owner_only };
void replace_file(const std::filesystem::path& target, const std::filesystem::path& temporary,
                  std::string_view content, FileReaders readers = FileReaders::anyone);

}  // namespace quorvant::platform
