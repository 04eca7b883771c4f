#pragma once

#include <string>

#include "platform/supervised_child.h"

namespace quorvant::supervisor {

// How a run ended, in words for the log: "exit status 3", "killed",
// "segmentation fault (SIGSEGV)", "access violation (0xC0000005)".
std::string exit_in_words(const platform::ChildEnd& end);

// A run time or a delay in words: "0.4 s", "12 s", "90 s", "3 min 20 s", "5 h 2 min".
std::string seconds_in_words(double seconds);

}  // namespace quorvant::supervisor
