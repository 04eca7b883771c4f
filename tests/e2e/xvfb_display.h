#pragma once

#include <string>

#include "child_process.h"

// A private X server (Xvfb) on a display number it picks itself, so tests
// never meet a real desktop or each other. Stopped when the object goes.
class XvfbDisplay {
 public:
  XvfbDisplay();

  // The display name for DISPLAY, e.g. ":7".
  const std::string& name() const { return name_; }

 private:
  ChildProcess server_;
  std::string name_;
};
