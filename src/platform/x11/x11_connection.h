#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <type_traits>
#include <utility>

#include "platform/window_service.h"

struct _XDisplay;  // Xlib's Display, kept out of this header

namespace quorvant::platform {

// One connection to an X server, used under its own lock: an Xlib connection
// must not be used by two threads at once, and hardware commands run on
// several workers together. A lost server makes every later call fail with
// PlatformError instead of ending the process.
class X11Connection {
 public:
  // Connects to `display_name` ("" means the DISPLAY variable); nullptr when
  // no X server answers there.
  static std::unique_ptr<X11Connection> open(const std::string& display_name);

  // Use open(); the key keeps construction to it.
  class Key {
    friend class X11Connection;
    Key() = default;
  };
  X11Connection(Key, _XDisplay* display);
  ~X11Connection();
  X11Connection(const X11Connection&) = delete;
  X11Connection& operator=(const X11Connection&) = delete;

  // Runs `work(display)` under the connection's lock and returns its result.
  // Throws PlatformError when the connection is lost, before or during `work`.
  template <class Work>
  auto with(Work&& work) {
    std::lock_guard lock(mutex_);
    ensure_alive();
    try {
      if constexpr (std::is_void_v<decltype(work(display_))>) {
        work(display_);
        ensure_alive();
      } else {
        auto result = work(display_);
        ensure_alive();
        return result;
      }
    } catch (const PlatformError&) {
      ensure_alive();  // a lost server is the real reason, whatever `work` saw
      throw;
    }
  }

 private:
  static void on_connection_lost(_XDisplay* display, void* self);
  void ensure_alive() const;

  _XDisplay* display_;
  std::mutex mutex_;
  bool lost_ = false;  // set by Xlib's exit handler, inside a call under mutex_
};

}  // namespace quorvant::platform
