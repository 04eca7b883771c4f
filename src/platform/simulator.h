#pragma once

#include <memory>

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
