// The change watch vouches for watched files until any change that a reader
// of them must see, and only then; a path it cannot watch is refused.
#ifndef _WIN32

#include "platform/file_change_watch.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "temp_dir.h"

using namespace quorvant;
using namespace quorvant::testing;

namespace fs = std::filesystem;

namespace {

// A folder with the watched file, "env", in it, and a file elsewhere that a
// link may lead to.
struct Folders {
  // Declared first because the paths below are built from it, and members are initialised in the
  // order of declaration.
  TempDir root;
  fs::path folder = root.path() / "folder";
  fs::path file = folder / "env";
  fs::path elsewhere = root.write("elsewhere/target", "RIG_ID=a\n");

  // Makes only the folder; whether "env" exists, and as a file or a link, is left to each case.
  Folders() { fs::create_directories(folder); }
};

// Creates the file if it is missing. The stream is a temporary, so the text is written out and the
// file closed before the function returns.
void append(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::app) << text;
}

// Each case prepares the file, starts a watch on it, makes one change and expects the watch to
// stop vouching. The order matters: what happens in `before` must not count, what happens in
// `change` must.
TEST(FileChangeWatch, VouchesUntilAChangeThatAReaderMustSee) {
  const struct {
    const char* what;
    std::function<void(Folders&)> before;  // before the watch
    std::function<void(Folders&)> change;
  } cases[] = {
      {"an edit in place", [](Folders& f) { append(f.file, "A=1\n"); },
       [](Folders& f) { append(f.file, "B=2\n"); }},
      {"a replacement by rename", [](Folders& f) { append(f.file, "A=1\n"); },
       [](Folders& f) {
         // The new content is written under another name first, so the watched name changes only
         // through the rename.
         append(f.folder / "env.tmp", "A=2\n");
         fs::rename(f.folder / "env.tmp", f.file);
       }},
      {"a removal", [](Folders& f) { append(f.file, "A=1\n"); },
       [](Folders& f) { fs::remove(f.file); }},
      {"a file where there was none", [](Folders&) {}, [](Folders& f) { append(f.file, "A=1\n"); }},
      {"a file made unreadable", [](Folders& f) { append(f.file, "A=1\n"); },
       [](Folders& f) { fs::permissions(f.file, fs::perms::none); }},
      {"an edit of the file a link leads to",
       [](Folders& f) { fs::create_symlink(f.elsewhere, f.file); },
       [](Folders& f) { append(f.elsewhere, "B=2\n"); }},
      {"a link pointed elsewhere", [](Folders& f) { fs::create_symlink(f.elsewhere, f.file); },
       [](Folders& f) {
         // The new link leads to a name that does not exist, and neither target is edited: the
         // switch of the link itself has to be noticed.
         fs::remove(f.file);
         fs::create_symlink(f.folder / "other", f.file);
       }},
      {"the folder moved away", [](Folders& f) { append(f.file, "A=1\n"); },
       [](Folders& f) { fs::rename(f.folder, f.root.path() / "moved"); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Fresh folders for each case, since the changes remove, move or lock what they touch.
    Folders folders;
    c.before(folders);
    const auto watch = platform::make_file_change_watch();
    watch->restart();
    ASSERT_TRUE(watch->add(folders.file));
    // A write beside the watched file must not end the vouching, even though it happens in the
    // same folder.
    append(folders.folder / "unrelated.log", "another file in the folder\n");
    EXPECT_TRUE(watch->unchanged());
    EXPECT_TRUE(watch->unchanged()) << "asking changes nothing";
    c.change(folders);
    EXPECT_FALSE(watch->unchanged());
    EXPECT_FALSE(watch->unchanged()) << "it stays unsure until it starts again";
    // A restart drops the watched paths, so without another add there is nothing to vouch for and
    // the answer stays false.
    watch->restart();
    EXPECT_FALSE(watch->unchanged()) << "nothing is watched";
  }
}

TEST(FileChangeWatch, APathThatCannotBeWatchedIsRefused) {
  Folders folders;
  const auto watch = platform::make_file_change_watch();
  watch->restart();
  EXPECT_FALSE(watch->add(folders.root.path() / "missing" / "env")) << "a missing folder";

  // Starts over, so the refusal above has no part in the next result.
  watch->restart();
  fs::create_symlink(folders.root.path() / "not-yet", folders.file);
  EXPECT_FALSE(watch->add(folders.file)) << "a dangling link, whose target may appear";
  // After a refused add the watch must not vouch, or a reader would keep what it read although
  // changes go unseen.
  EXPECT_FALSE(watch->unchanged());
}

}  // namespace

#endif
