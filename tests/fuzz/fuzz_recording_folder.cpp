// The names of a recording folder, which anyone with access to it may put
// files in: one name a line, each line's length its size.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "recording/recording_file_name.h"
#include "recording/recordings_on_disk.h"

using namespace quorvant;
using namespace quorvant::recording;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::vector<platform::FolderFile> listing;
  std::vector<std::string> begun;
  std::size_t at = 0;
  while (at <= text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    std::string name(text.substr(at, end - at));
    if (const auto parsed = parse_recording_file_name(name)) {
      if (parsed->attempt < 0 || parsed->start.size() != 15) std::abort();
      if (listing.size() % 2 == 1) begun.push_back(name);
    }
    listing.push_back({std::move(name), end - at});
    at = end + 1;
  }
  const RecordingsOnDisk found = recordings_oldest_first(listing, begun);
  const auto removable = removable_recordings(found, begun.empty() ? "" : begun.back());
  if (removable.size() > found.oldest_first.size()) std::abort();
  return 0;
}
