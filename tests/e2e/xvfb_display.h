#pragma once

#include <string>

#include "child_process.h"

// A private X server (Xvfb) on a display number it picks itself, so tests
// never meet a real desktop or each other. Stopped when the object goes.
class XvfbDisplay {
 public:
  XvfbDisplay();
  // Asks the server to stop, so it removes its lock file and socket.
  ~XvfbDisplay();
  XvfbDisplay(const XvfbDisplay&) = delete;
  XvfbDisplay& operator=(const XvfbDisplay&) = delete;

  // The display name for DISPLAY, e.g. ":7".
  const std::string& name() const { return name_; }

 private:
  quorvant::testing::ChildProcess server_;
  std::string name_;
};
