#pragma once

#include <windows.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

// A key message as the window received it. Equal when the key and its
// direction match: a virtual-key code of 0 matches any, since Wine does not
// derive one from a scan code as Windows does (games read the scan code).
struct KeyMessage {
  bool down = false;
  UINT virtual_key = 0;
  UINT scan_code = 0;
  bool extended = false;
  bool operator==(const KeyMessage& other) const {
    return down == other.down && scan_code == other.scan_code && extended == other.extended &&
           (virtual_key == other.virtual_key || virtual_key == 0 || other.virtual_key == 0);
  }
  friend std::ostream& operator<<(std::ostream& out, const KeyMessage& key) {
    return out << (key.down ? "down" : "up") << " vk " << key.virtual_key << " scan 0x" << std::hex
               << key.scan_code << std::dec << (key.extended ? " extended" : "");
  }
};

// A left-button press, in screen coordinates.
struct ClickMessage {
  int x = 0;
  int y = 0;
  bool operator==(const ClickMessage&) const = default;
  friend std::ostream& operator<<(std::ostream& out, const ClickMessage& click) {
    return out << "(" << click.x << ", " << click.y << ")";
  }
};

// A real top-level window, without frame, that records the keys and left
// clicks it receives. It lives on a thread of its own that pumps its
// messages, as the simulator's window would; the test reads what arrived.
class RecordingWindow {
 public:
  // Creates the window, visible, at `rect` (screen coordinates). Throws
  // std::runtime_error when the system cannot make windows (no desktop).
  RecordingWindow(const std::wstring& title, RECT rect);
  ~RecordingWindow();
  RecordingWindow(const RecordingWindow&) = delete;
  RecordingWindow& operator=(const RecordingWindow&) = delete;

  HWND handle() const { return window_; }

  // Waits up to `timeout` for at least `count` key messages, then hands over
  // (and forgets) all that arrived.
  std::vector<KeyMessage> take_keys(std::size_t count, std::chrono::milliseconds timeout);
  std::vector<ClickMessage> take_clicks(std::size_t count, std::chrono::milliseconds timeout);

 private:
  static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM w, LPARAM l);
  void pump(const std::wstring& title, RECT rect);
  void record(UINT message, WPARAM w, LPARAM l);

  std::mutex mutex_;
  std::condition_variable arrived_;
  std::vector<KeyMessage> keys_;
  std::vector<ClickMessage> clicks_;
  HWND window_ = nullptr;
  bool created_ = false;
  DWORD error_ = 0;
  std::thread thread_;
};
