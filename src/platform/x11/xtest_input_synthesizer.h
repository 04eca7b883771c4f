#pragma once

#include <memory>
#include <string>

#include "platform/input_synthesizer.h"
#include "platform/x11/x11_connection.h"

namespace quorvant::platform {

// Synthetic input on an X11 display through the XTest extension: keys go to
// the window that holds the keyboard focus, clicks to the window under the
// pointer, as a person's would. Each call returns once the server has taken
// its events.
class XTestInputSynthesizer final : public InputSynthesizer {
 public:
  // A synthesizer on `display_name` ("" means the DISPLAY variable), or
  // nullptr when no X server with the XTest extension answers there.
  static std::unique_ptr<XTestInputSynthesizer> connect(const std::string& display_name);

  explicit XTestInputSynthesizer(std::unique_ptr<X11Connection> connection)
      : connection_(std::move(connection)) {}

  void key_down(std::string_view key) override;
  void key_up(std::string_view key) override;
  void move_pointer(int x, int y) override;
  void left_click() override;

 private:
  void send_key(std::string_view key, bool down);

  std::unique_ptr<X11Connection> connection_;
};

}  // namespace quorvant::platform
