/*
 * Converts the car's state into the list of named telemetry values for one tick. It keeps no state
 * of its own: gear, engine speed, lap fraction, delta and temperatures are all worked out from the
 * arguments. Many entries are constants that fill in channels the simple car doesn't model.
 */
#include "sim_emulator/telemetry_frame.h"

#include <algorithm>
#include <cmath>

namespace quorvant::sim_emulator {

namespace {

constexpr double kIdleRpm = 1100.0;
constexpr double kRedLine = 7600.0;
// The leading zero is the lower bound of first gear, so the entry at gear - 1 exists for each gear
// from 1 up.
constexpr double kGearTopSpeed[] = {0.0, 14.0, 22.0, 30.0, 38.0, 46.0, 60.0};  // m/s per gear
constexpr int kTopGear = 6;

// The simulator's session state "racing" and track-surface code "on track".
constexpr int kSessionRacing = 4;
constexpr int kSurfaceOnTrack = 3;
constexpr int kSurfaceNotInWorld = -1;

// Picks the lowest gear whose top speed is not exceeded: 45 m/s is above 38 but within 46, so gear
// 5. Anything faster than the table stays in top gear.
int gear_for(double speed) {
  for (int gear = 1; gear <= kTopGear; ++gear) {
    if (speed <= kGearTopSpeed[gear]) return gear;
  }
  return kTopGear;
}

double rpm_for(const CarState& car, int gear) {
  if (!car.on_track || !car.engine_on) return 0.0;
  if (car.speed <= 0.0) return kIdleRpm;
  const double low = kGearTopSpeed[gear - 1];
  const double share = (car.speed - low) / (kGearTopSpeed[gear] - low);
  // Within a gear the revs rise linearly from 4600 to 7600. At 45 m/s in gear 5 the share is (45 -
  // 38) / 8 = 0.875, which gives 7225.
  return kIdleRpm + 3500.0 + share * (kRedLine - kIdleRpm - 3500.0);
}

}  // namespace

FrameValues telemetry_frame(const CarState& car, int tick, double session_time) {
  // Gear 0 stands for a car that is still or in the garage. The calls to rpm_for() raise it to 1
  // so the table index can't go negative.
  const int gear = car.on_track && car.speed > 0.0 ? gear_for(car.speed) : 0;
  const double pct = car.lap_length > 0.0 ? car.lap_distance / car.lap_length : 0.0;
  // Assumes the best lap was driven at an even pace. With a best of 20 s, halfway round after 10.2
  // s, the delta is 10.2 - 10 = 0.2. It stays 0 until there is a best lap.
  const double delta =
      car.best_lap_time > 0.0 ? car.current_lap_time - car.best_lap_time * pct : 0.0;
  // Rises from 0 to 1 over the first 120 s of the session, then holds. After 60 s it is 0.5, so
  // the water reads 79 and the oil 86.
  const double warm = std::min(1.0, session_time / 120.0);
  // The last lap time trails the lap count and best time, because Car holds it back for a moment.
  // The fuel share divides by the 115 litres stated in the session info, so a fresh 60 litre fill
  // reads about 0.52.
  return {
      {"SessionTime", session_time},
      {"SessionTick", tick},
      {"SessionState", kSessionRacing},
      {"SessionUniqueID", 1},
      {"SessionTimeRemain", 604800.0},
      {"SessionLapsRemain", 32767},
      {"SessionLapsRemainEx", 32767},
      {"DisplayUnits", 1},
      {"IsOnTrack", car.on_track},
      {"IsOnTrackCar", car.on_track},
      {"IsInGarage", !car.on_track},
      {"PlayerCarInPitStall", !car.on_track},
      {"OnPitRoad", false},
      {"FrameRate", 60.0},
      {"CpuUsageBG", 0.12},
      {"PlayerCarPosition", 1},
      {"PlayerCarClassPosition", 1},
      {"PlayerTrackSurface", car.on_track ? kSurfaceOnTrack : kSurfaceNotInWorld},
      {"PlayerCarIdx", 0},
      {"CarIdxLap", car.lap},
      {"CarIdxLapCompleted", car.laps_completed},
      {"CarIdxLapDistPct", pct},
      {"CarIdxTrackSurface", car.on_track ? kSurfaceOnTrack : kSurfaceNotInWorld},
      {"CarIdxPosition", 1},
      {"CarIdxClassPosition", 1},
      {"CarIdxRPM", rpm_for(car, std::max(gear, 1))},
      {"CarIdxGear", gear},
      {"Throttle", car.throttle},
      {"ThrottleRaw", car.throttle},
      {"Brake", car.brake},
      {"BrakeRaw", car.brake},
      {"Gear", gear},
      {"RPM", rpm_for(car, std::max(gear, 1))},
      {"Lap", car.lap},
      {"LapCompleted", car.laps_completed},
      {"LapDist", car.lap_distance},
      {"LapDistPct", pct},
      {"LapBestLapTime", car.best_lap_time},
      {"LapLastLapTime", car.last_lap_time},
      {"LapCurrentLapTime", car.current_lap_time},
      {"LapDeltaToBestLap", delta},
      {"LapDeltaToSessionBestLap", delta},
      {"LapDeltaToBestLap_OK", car.best_lap_time > 0.0},
      {"LapDeltaToSessionBestLap_OK", car.best_lap_time > 0.0},
      {"Speed", car.speed},
      {"VelocityX", car.speed},
      {"LongAccel", car.throttle > 0.0 && car.speed > 0.0 ? 4.5 : 0.0},
      {"LatAccel", car.speed > 0.0 ? 3.0 * std::sin(pct * 12.0) : 0.0},
      {"VertAccel", 9.81},
      {"Yaw", pct * 2.0 * M_PI},
      {"TrackTemp", 34.2},
      {"TrackTempCrew", 34.2},
      {"AirTemp", 22.8},
      {"AirDensity", 1.18},
      {"AirPressure", 29.2},
      {"RelativeHumidity", 0.55},
      {"WindVel", 0.9},
      {"FuelLevel", car.fuel},
      {"FuelLevelPct", car.fuel / 115.0},
      {"FuelPress", car.engine_on ? 4.2 : 0.0},
      {"WaterTemp", 70.0 + 18.0 * warm},
      {"OilTemp", 75.0 + 22.0 * warm},
      {"OilPress", car.engine_on ? 4.8 : 0.0},
      {"OilLevel", 5.0},
      {"WaterLevel", 8.0},
      {"Voltage", car.engine_on ? 13.9 : 12.4},
      {"ManifoldPress", car.engine_on ? 0.4 + car.throttle * 0.6 : 1.0},
      {"SteeringWheelAngleMax", 7.85},
      {"dcBrakeBias", 54.5},
  };
}

}  // namespace quorvant::sim_emulator
