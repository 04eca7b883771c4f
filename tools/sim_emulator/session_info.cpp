/*
 * Fills a fixed YAML template with the track, car and driver names and the lap length. Everything
 * else in the text is constant, including the single driver entry at index 0.
 */
#include "sim_emulator/session_info.h"

#include <fmt/format.h>

namespace quorvant::sim_emulator {

std::string session_info_yaml(const SessionDescription& s) {
  // The text is a fmt format string, so a literal brace added to it must be doubled. Names are
  // inserted as they are, and the length is rounded to two decimals. The idle speed, red line and
  // 115 litre tank match the constants used in telemetry_frame.cpp; change them together.
  return fmt::format(R"(---
WeekendInfo:
 TrackName: {track_short}
 TrackID: 239
 TrackLength: {length:.2f} km
 TrackDisplayName: {track}
 TrackDisplayShortName: {track_short}
 TrackConfigName: {layout}
 TrackNumTurns: 11
 TrackPitSpeedLimit: 80.00 kph
 TrackType: road course
 TrackSurfaceTemp: 34.20 C
 TrackAirTemp: 22.80 C
 EventType: Test
 Category: Road
 SimMode: full
 NumCarClasses: 1
 NumCarTypes: 1
 WeekendOptions:
  NumStarters: 0
  StartingGrid: single file
  WeatherType: Constant
  Skies: Partly Cloudy
 TelemetryOptions:
  TelemetryDiskFile: ""

SessionInfo:
 Sessions:
 - SessionNum: 0
   SessionLaps: unlimited
   SessionTime: unlimited
   SessionType: Offline Testing
   SessionName: TESTING
   ResultsPositions:
   ResultsFastestLap:
   - CarIdx: 255
     FastestLap: 0
     FastestTime: -1.000

DriverInfo:
 DriverCarIdx: 0
 DriverCarIdleRPM: 1100.000
 DriverCarRedLine: 7600.000
 DriverCarFuelMaxLtr: 115.000
 DriverCarEstLapTime: 110.000
 Drivers:
 - CarIdx: 0
   UserName: {driver}
   AbbrevName: 
   Initials: 
   UserID: 100001
   TeamName: {driver}
   CarNumber: "7"
   CarNumberRaw: 7
   CarPath: {car_path}
   CarClassID: 0
   CarID: 59
   CarScreenName: {car}
   CarScreenNameShort: {car}
   IRating: 1350
   LicString: D 2.50
   IsSpectator: 0

SplitTimeInfo:
 Sectors:
 - SectorNum: 0
   SectorStartPct: 0.000
 - SectorNum: 1
   SectorStartPct: 0.500

...
)",
                     fmt::arg("track", s.track), fmt::arg("track_short", s.track_short),
                     fmt::arg("length", s.lap_length_km), fmt::arg("layout", s.layout),
                     fmt::arg("driver", s.driver), fmt::arg("car", s.car),
                     fmt::arg("car_path", s.car_path));
}

}  // namespace quorvant::sim_emulator
