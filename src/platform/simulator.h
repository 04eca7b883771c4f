#pragma once

#include <memory>
#include <optional>
#include <string_view>

#include "base/json.h"
#include "platform/telemetry_capture.h"
#include "platform/telemetry_frame.h"

namespace quorvant::platform {

// The simulator's telemetry as the main loop uses it. Only the main thread
// touches an interface object.
class SimulatorInterface {
 public:
  virtual ~SimulatorInterface() = default;

  // True while the simulator runs and its data can be read; connects on the
  // first success. Cheap enough for twenty calls a second; may be called
  // again after it returned false.
  virtual bool startup() = 0;

  // Releases the connection; the object is dropped afterwards.
  virtual void shutdown() = 0;

  // Freezes the simulator's latest data: every read until the next freeze
  // comes from one and the same update. Throws std::runtime_error with the
  // reason when the data cannot be read.
  virtual void freeze() = 0;

  // The variables of the last freeze, their table and values together: shared
  // and immutable, so a snapshot may keep it. nullptr when the interface
  // offers no list of variables. Throws std::runtime_error when the list
  // cannot be taken.
  virtual std::shared_ptr<const TelemetryFrame> frozen_variables() = 0;

  // The value of variable `name` in the last freeze: a number, a boolean, a
  // one-character string, or a list of them for an array. nullopt when the
  // read fails (no such variable, or its values lie outside the data).
  virtual std::optional<Json> read_variable(std::string_view name) = 0;

  // Section `name` of the session information as of the last freeze: a
  // shared, immutable tree of maps, lists and scalars, reused until the
  // session info changes; a JSON null when it is not available. Throws
  // std::runtime_error when the section cannot be read (its YAML does not
  // parse, for one).
  virtual std::shared_ptr<const Json> read_session_section(std::string_view name) = 0;

  // The last freeze as read (buffer, tick count, variable table bytes,
  // session-info text), shared for a recorder; an empty capture when the
  // interface has no memory to show.
  virtual TelemetryCapture capture() const { return {}; }
};

// Makes interface objects; `available` is the availability flag of the
// simulator interface, settled once at start.
class SimulatorFactory {
 public:
  virtual ~SimulatorFactory() = default;
  virtual bool available() const = 0;
  // An interface object that has not connected yet.
  virtual std::unique_ptr<SimulatorInterface> create() = 0;
};

}  // namespace quorvant::platform
