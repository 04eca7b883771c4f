#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "base/json.h"
#include "child_process.h"
#include "temp_dir.h"

// Headless Chromium (Debian's chromium) driven by chromedriver over the
// WebDriver HTTP protocol, with a fresh profile each time. The browser and its
// driver end with the object.
class HeadlessChromium {
 public:
  // The programs: QUORVANT_CHROMIUM and QUORVANT_CHROMEDRIVER when set, else
  // "chromium" and "chromedriver" on PATH; nullopt names what is missing.
  struct Programs {
    std::filesystem::path chromium;
    std::filesystem::path chromedriver;
  };
  static std::optional<Programs> find_programs(std::string& missing);

  // Starts chromedriver and a browser session; throws when either fails.
  explicit HeadlessChromium(const Programs& programs);
  ~HeadlessChromium();
  HeadlessChromium(const HeadlessChromium&) = delete;
  HeadlessChromium& operator=(const HeadlessChromium&) = delete;

  // Loads `url` in the browser's tab (returns once the page has loaded).
  void open(const std::string& url);
  // Runs `script` (a function body) in the page; what it returns.
  quorvant::Json run(const std::string& script);

 private:
  quorvant::Json call(const std::string& method, const std::string& path,
                      const quorvant::Json& body);

  quorvant::testing::TempDir profile_;
  std::optional<quorvant::testing::ChildProcess> driver_;
  std::string base_;  // http://127.0.0.1:PORT
  std::string session_;
};
