#pragma once

#include <string>
#include <vector>

// The memory of answers that have gone out, kept for the next ones: a large
// document then costs no fresh memory per request. Several answers may be on
// their way at once, each in a buffer of its own.
class AnswerBuffers {
 public:
  // An empty buffer, with the memory of an earlier answer when one is free.
  std::string take();
  // Takes `buffer` back once its answer has gone out.
  void give_back(std::string buffer);

 private:
  std::vector<std::string> free_;
};
