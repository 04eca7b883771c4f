#pragma once

#include <string>

namespace quorvant::sim_emulator {

// What the emulated session is about; each can be set on the command line.
struct SessionDescription {
  std::string track = "Autodromo Nazionale Monza";
  std::string track_short = "monza full";
  std::string layout = "Grand Prix";
  std::string car = "Ford GT GT3";
  std::string car_path = "fordgt gt3";
  std::string driver = "Rig Driver";
  double lap_length_km = 5.79;
};

// The session-info YAML the simulator publishes for `session`, in the
// simulator's own style (plain, unquoted values), as UTF-8 text.
std::string session_info_yaml(const SessionDescription& session);

}  // namespace quorvant::sim_emulator
