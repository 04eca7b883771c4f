/*
 * Runs each job on its own detached thread and catches what escapes it, since an uncaught
 * exception would terminate the whole process.
 */
#include "daemon/workers.h"

#include <cstdio>
#include <exception>
#include <thread>

void DetachedWorkers::spawn(std::function<void()> job) {
  std::thread([job = std::move(job)] {
    try {
      job();
    } catch (const std::exception& e) {
      std::fprintf(stderr, "worker failed: %s\n", e.what());
    } catch (...) {
      std::fprintf(stderr, "worker failed\n");
    }
  }).detach();
}
