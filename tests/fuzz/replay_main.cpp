// Runs a fuzz harness over saved inputs, without libFuzzer: every file named
// on the command line, and every file in each folder named there (sorted, so
// a failure names the same input each time). A path that does not exist is
// skipped: a target may have no saved crashes yet.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace fs = std::filesystem;

namespace {

std::vector<fs::path> inputs_under(const fs::path& path) {
  if (!fs::is_directory(path)) return {path};
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(path)) {
    if (entry.is_regular_file()) files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

void replay(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  const std::vector<char> bytes{std::istreambuf_iterator<char>(in), {}};
  std::cout << "replaying " << file.string() << " (" << bytes.size() << " bytes)" << std::endl;
  // A copy of exactly the input's size, so a sanitizer sees any read past it.
  const std::vector<std::uint8_t> input(bytes.begin(), bytes.end());
  LLVMFuzzerTestOneInput(input.data(), input.size());
}

}  // namespace

int main(int argc, char** argv) {
  int replayed = 0;
  for (int i = 1; i < argc; ++i) {
    const fs::path path(argv[i]);
    if (!fs::exists(path)) {
      std::cout << "no inputs at " << path.string() << std::endl;
      continue;
    }
    for (const auto& file : inputs_under(path)) {
      replay(file);
      ++replayed;
    }
  }
  std::cout << replayed << " inputs replayed" << std::endl;
  return 0;
}
