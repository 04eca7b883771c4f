/*
 * Runs SharedMemorySimulator against a real named file mapping that the test fills through
 * TelemetryMemoryWriter. NamedImage creates the mapping and keeps it alive while the simulator
 * opens the same name, so what writer() changes is what the next startup() judges. One test
 * follows the connected flag; the other adds a shared TickWatch whose clock is moved by hand, so
 * it never has to wait.
 */
#include "platform/win32/shared_memory_simulator.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <memory>
#include <span>
#include <string>

#include "telemetry_writer/telemetry_memory_writer.h"

using namespace quorvant;
using namespace quorvant::platform;
using namespace quorvant::telemetry_writer;

namespace {

const std::vector<TelemetryVariableSpec> kVariables = {{"RPM", TelemetryValueType::float32}};

// A named shared memory written the way the simulator writes it.
class NamedImage {
 public:
  // Members are initialised in the order they are declared, and each one here needs those before
  // it, so the declarations must stay in this order. If the mapping fails, the writer gets an
  // empty span instead of a null pointer with a size.
  explicit NamedImage(const std::wstring& name)
      : size_(TelemetryMemoryWriter::image_size(kVariables)),
        handle_(CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                   static_cast<DWORD>(size_), name.c_str())),
        view_(handle_ ? MapViewOfFile(handle_, FILE_MAP_ALL_ACCESS, 0, 0, 0) : nullptr),
        writer_(std::span(static_cast<std::byte*>(view_), view_ ? size_ : 0), kVariables) {}
  ~NamedImage() {
    if (view_ != nullptr) UnmapViewOfFile(view_);
    if (handle_ != nullptr) CloseHandle(handle_);
  }
  NamedImage(const NamedImage&) = delete;
  NamedImage& operator=(const NamedImage&) = delete;

  TelemetryMemoryWriter& writer() { return writer_; }

 private:
  std::size_t size_;
  HANDLE handle_;
  void* view_;
  TelemetryMemoryWriter writer_;
};

// The process id keeps test programs running at the same time apart, and `what` keeps the tests
// within one program apart.
std::wstring test_mapping_name(const wchar_t* what) {
  return L"Local\\QuorvantTest" + std::wstring(what) + std::to_wstring(GetCurrentProcessId());
}

TEST(SharedMemorySimulator, ReadsTheNamedMemoryWhileItSaysConnected) {
  const std::wstring name = test_mapping_name(L"Simulator");
  SharedMemorySimulator sim(name);
  EXPECT_FALSE(sim.startup()) << "no memory yet";

  NamedImage image(name);
  image.writer().set_value("RPM", 3000.0);
  image.writer().publish_tick();
  image.writer().publish_session_info("WeekendInfo:\n TrackName: monza\n");
  EXPECT_FALSE(sim.startup()) << "the header says disconnected";

  image.writer().set_connected(true);
  ASSERT_TRUE(sim.startup());
  sim.freeze();
  EXPECT_EQ(sim.read_variable("RPM"), Json(3000.0));
  EXPECT_EQ((*sim.read_session_section("WeekendInfo"))["TrackName"], Json("monza"));

  image.writer().set_connected(false);
  EXPECT_FALSE(sim.startup());
  image.writer().set_connected(true);
  EXPECT_TRUE(sim.startup()) << "mapped afresh";
  EXPECT_TRUE(SharedMemorySimulatorFactory().available());
}

TEST(SharedMemorySimulator, ACrashedSimulatorsMemoryIsLetGoOnceItsTickStandsStill) {
  const std::wstring name = test_mapping_name(L"CrashedSimulator");
  // The watch reads this variable by reference, so time passes only where the test adds to it.
  std::chrono::steady_clock::time_point now{};
  auto watch = std::make_shared<TickWatch>(std::chrono::seconds(3), [&] { return now; });
  NamedImage image(name);
  image.writer().set_connected(true);
  image.writer().publish_tick();
  {
    SharedMemorySimulator sim(name, watch);
    ASSERT_TRUE(sim.startup());
    now += std::chrono::seconds(2);
    image.writer().publish_tick();
    EXPECT_TRUE(sim.startup());
    // The last new tick was seen at 2 s and the clock now stands at 6 s, so the tick is 4 s old,
    // past the 3 s limit.
    now += std::chrono::seconds(4);  // the writer died, its memory and bit remain
    EXPECT_FALSE(sim.startup());
  }
  // This object gets the same watch, so what was learned about the standing tick outlives the
  // first simulator.
  SharedMemorySimulator again(name, watch);
  EXPECT_FALSE(again.startup()) << "the next object does not trust the stale memory";
  image.writer().publish_tick();
  EXPECT_TRUE(again.startup()) << "a simulator that writes again is connected";
}

}  // namespace
