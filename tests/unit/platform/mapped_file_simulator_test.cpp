/*
 * Outside Windows, drives MappedFileSimulator against real files in a temporary folder, written by
 * the same writer classes that publish telemetry. The calls follow one path: startup() looks at
 * the file and says whether it is connected, freeze() takes a state to read from, and the read
 * methods answer from that state. Most tests change the file between these calls, by removing,
 * replacing, shrinking or overwriting it, and expect either the new content or a
 * TelemetryMemoryError, but no access past the end of the file.
 */
#ifndef _WIN32

#include "platform/posix/mapped_file_simulator.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "fake_environment.h"
#include "platform/telemetry_memory_error.h"
#include "telemetry_image.h"
#include "telemetry_writer/posix/telemetry_memory_file.h"
#include "telemetry_writer/telemetry_memory_writer.h"
#include "temp_dir.h"

using namespace quorvant;
using namespace quorvant::platform;
using namespace quorvant::telemetry_writer;
using namespace quorvant::testing;

namespace {

// Serves for both the size of the file and the layout the writer puts in it; the two have to
// agree.
const std::vector<TelemetryVariableSpec> kVariables = {{"RPM", TelemetryValueType::float32},
                                                       {"Gear", TelemetryValueType::integer}};

// A simulator run: an image file published at `path`, connected, with `rpm`.
struct SimulatorRun {
  // Publishes the file last, when values, session info and the connected flag are in place, so a
  // reader finds a complete image at the path.
  SimulatorRun(const std::filesystem::path& path, double rpm, const std::string& track)
      : file(path, TelemetryMemoryWriter::image_size(kVariables)),
        writer(file.memory(), kVariables) {
    writer.set_value("RPM", rpm);
    writer.publish_tick();
    writer.publish_session_info("WeekendInfo:\n TrackName: " + track + "\n");
    writer.set_connected(true);
    file.publish();
  }
  // Must stand before the writer, which is built on this file's memory and is destroyed before it.
  TelemetryMemoryFile file;
  TelemetryMemoryWriter writer;
};

// Dereferences the section without a check, so it is only for images that carry a WeekendInfo; the
// tests call it after a freeze.
Json track_of(SimulatorInterface& sim) {
  return (*sim.read_session_section("WeekendInfo"))["TrackName"];
}

TEST(MappedFileSimulator, ConnectsWhileTheFileSaysConnected) {
  TempDir dir;
  const auto path = dir.path() / "sim";
  MappedFileSimulator sim(path);
  EXPECT_FALSE(sim.startup()) << "no file yet";

  SimulatorRun run(path, 3000.0, "monza");
  ASSERT_TRUE(sim.startup());
  sim.freeze();
  EXPECT_EQ(sim.read_variable("RPM"), Json(3000.0));
  EXPECT_EQ(track_of(sim), Json("monza"));

  // The file stays where it is and only its flag changes, so startup() has to look at the flag on
  // each call.
  run.writer.set_connected(false);
  EXPECT_FALSE(sim.startup());
  run.writer.set_connected(true);
  EXPECT_TRUE(sim.startup());

  run.file.remove();
  EXPECT_FALSE(sim.startup());
  EXPECT_THROW(sim.freeze(), TelemetryMemoryError) << "unmapped once the file went";
}

// Shows that a connected flag is not enough: once the tick has stood still longer than the limit,
// the file counts as dead until the tick moves again.
TEST(MappedFileSimulator, ACrashedSimulatorsFileIsLetGoOnceItsTickStandsStill) {
  TempDir dir;
  const auto path = dir.path() / "sim";
  // A clock moved by hand; the watch captures it by reference, so adding to it lets time pass
  // without waiting.
  std::chrono::steady_clock::time_point now{};
  auto watch = std::make_shared<TickWatch>(std::chrono::seconds(3), [&] { return now; });
  SimulatorRun run(path, 3000.0, "monza");
  {
    MappedFileSimulator sim(path, watch);
    ASSERT_TRUE(sim.startup());
    // Two seconds are within the limit of three, and the tick moves as well.
    now += std::chrono::seconds(2);
    run.writer.publish_tick();
    EXPECT_TRUE(sim.startup());
    now += std::chrono::seconds(4);  // the writer died, its file and bit remain
    EXPECT_FALSE(sim.startup());
  }
  // A new simulator object on the same watch: what is known about the still tick lives in the
  // watch and outlasts the first object.
  MappedFileSimulator again(path, watch);
  EXPECT_FALSE(again.startup()) << "the next object does not trust the stale file";
  run.writer.publish_tick();
  EXPECT_TRUE(again.startup()) << "a simulator that writes again is connected";
}

TEST(MappedFileSimulator, RemapsWhenANewFileReplacesTheOld) {
  TempDir dir;
  const auto path = dir.path() / "sim";
  // Held by pointer so that the old run can end after the new one has taken over its path.
  auto first = std::make_unique<SimulatorRun>(path, 1000.0, "monza");
  MappedFileSimulator sim(path);
  ASSERT_TRUE(sim.startup());
  sim.freeze();
  EXPECT_EQ(track_of(sim), Json("monza"));

  SimulatorRun second(path, 2000.0, "spa");  // the simulator restarted
  // The old run goes only now, and its clean-up must leave the new file at the path alone, or the
  // startup below would find nothing.
  first.reset();
  ASSERT_TRUE(sim.startup());
  sim.freeze();
  EXPECT_EQ(sim.read_variable("RPM"), Json(2000.0));
  EXPECT_EQ(track_of(sim), Json("spa"));
}

TEST(MappedFileSimulator, ShortOrOddFilesDoNotConnect) {
  TempDir dir;
  EXPECT_FALSE(MappedFileSimulator(dir.write("empty", "")).startup());
  EXPECT_FALSE(MappedFileSimulator(dir.write("short", std::string(100, '\x01'))).startup());
  EXPECT_FALSE(MappedFileSimulator(dir.path()).startup()) << "a directory";

  // A connected header over garbage: start-up succeeds, the freeze says why it cannot read.
  std::string garbage(4096, '\xff');
  // Bytes 4 to 7 become 1, 0, 0, 0, which is the integer 1 in little-endian order; the rest of the
  // header keeps its 0xff bytes.
  garbage[4] = 1, garbage[5] = garbage[6] = garbage[7] = 0;
  MappedFileSimulator sim(dir.write("garbage", garbage));
  ASSERT_TRUE(sim.startup());
  EXPECT_THROW(sim.freeze(), TelemetryMemoryError);
}

TEST(MappedFileSimulator, FileThatShrankUnderItsMappingIsNotRead) {
  TempDir dir;
  const auto path = dir.path() / "sim";
  SimulatorRun run(path, 1000.0, "monza");
  MappedFileSimulator sim(path);
  ASSERT_TRUE(sim.startup());

  // The mapping still spans the old size. Touching a page wholly past the new end would raise
  // SIGBUS and kill the process, so freeze() has to notice the new size and throw.
  std::filesystem::resize_file(path, 200);

  EXPECT_THROW(sim.freeze(), TelemetryMemoryError);
  ASSERT_TRUE(sim.startup()) << "the smaller file is mapped afresh; its header says connected";
  EXPECT_THROW(sim.freeze(), TelemetryMemoryError) << "its buffers lie past its end";
}

// The bytes of a connected image whose RPM is `rpm`.
std::string image_bytes(double rpm,
                        const std::vector<TelemetryVariableSpec>& variables = kVariables) {
  TelemetryImage image(variables);
  // With an empty variable list there is no RPM to set.
  if (!variables.empty()) image.writer().set_value("RPM", rpm);
  image.writer().publish_tick();
  image.writer().publish_session_info("WeekendInfo:\n TrackName: monza\n");
  image.writer().set_connected(true);
  return std::string(reinterpret_cast<const char*>(image.memory().data()), image.memory().size());
}

// Rewrites the file in place, as cp does over an existing file: same inode,
// truncated, then written.
void overwrite_in_place(const std::filesystem::path& path, const std::string& bytes) {
  // The stream is a temporary and closes at the end of the statement, so all bytes are in the file
  // when the function returns.
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Lets a test prove that a file was rewritten in place and not replaced by another one at the same
// path.
ino_t inode_of(const std::filesystem::path& path) {
  struct stat status {};
  ::stat(path.c_str(), &status);
  return status.st_ino;
}

// Takes one inode through shrinking to nothing, growing back as zeros and being rewritten. Neither
// the path nor the inode gives the change away, so size and header have to be looked at again.
TEST(MappedFileSimulator, AFileTruncatedAndRegrownInPlaceIsNeverReadPastItsEnd) {
  TempDir dir;
  const auto path = dir.write("sim", image_bytes(1000.0));
  const auto inode = inode_of(path);
  MappedFileSimulator sim(path);
  ASSERT_TRUE(sim.startup());
  sim.freeze();

  std::filesystem::resize_file(path, 0);  // between start-up and freeze
  EXPECT_THROW(sim.freeze(), TelemetryMemoryError);
  EXPECT_FALSE(sim.startup()) << "an empty file is not connected";
  EXPECT_THROW(sim.freeze(), TelemetryMemoryError);

  // Back to the full size, so the size alone cannot refuse it; resize_file fills the new part with
  // zeros.
  std::filesystem::resize_file(path, image_bytes(1000.0).size());  // regrown, all zeros
  EXPECT_FALSE(sim.startup()) << "a zeroed header is not connected";

  overwrite_in_place(path, image_bytes(2000.0));
  // Makes sure the rewrite kept the inode, without which the case would repeat the replacement
  // test.
  ASSERT_EQ(inode_of(path), inode);
  ASSERT_TRUE(sim.startup());
  sim.freeze();
  EXPECT_EQ(sim.read_variable("RPM"), Json(2000.0));
}

TEST(MappedFileSimulator, AFileOverwrittenWhileOpenReadsTheNewImage) {
  TempDir dir;
  const auto path = dir.write("sim", image_bytes(1000.0));
  MappedFileSimulator sim(path);
  ASSERT_TRUE(sim.startup());

  // No startup() follows before the freeze, which must therefore read the bytes now in the file
  // and not a copy from earlier.
  overwrite_in_place(path, image_bytes(3000.0));  // same size: start-up keeps the file open
  sim.freeze();
  EXPECT_EQ(sim.read_variable("RPM"), Json(3000.0));

  // RPM moves from first to third place and from float32 to float64, so reading it with the old
  // layout could not give 4000.
  overwrite_in_place(path, image_bytes(4000.0, {{"Gear", TelemetryValueType::integer},
                                                {"Speed", TelemetryValueType::float32},
                                                {"RPM", TelemetryValueType::float64}}));
  ASSERT_TRUE(sim.startup()) << "another size: opened afresh";
  sim.freeze();
  EXPECT_EQ(sim.read_variable("RPM"), Json(4000.0));
}

TEST(MappedFileSimulator, AFifoAtThePathIsRefusedWithoutWaitingForAWriter) {
  TempDir dir;
  const auto path = dir.path() / "sim";
  // Opening a FIFO for reading normally blocks until a writer opens it. None ever does here, so a
  // blocking open would hang the test.
  ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
  MappedFileSimulator sim(path);
  EXPECT_FALSE(sim.startup());
  EXPECT_FALSE(sim.startup());
  EXPECT_THROW(sim.freeze(), TelemetryMemoryError);
}

TEST(MappedFileSimulator, AnImageWithoutVariablesReadsAsAnEmptyTable) {
  TempDir dir;
  MappedFileSimulator sim(dir.write("sim", image_bytes(0.0, {})));
  ASSERT_TRUE(sim.startup());
  sim.freeze();
  // An image without variables still yields a table, an empty one; a null pointer would mean there
  // is nothing frozen to read.
  ASSERT_NE(sim.frozen_variables(), nullptr);
  EXPECT_TRUE(sim.frozen_variables()->table().variables().empty());
  EXPECT_EQ(sim.read_variable("RPM"), std::nullopt);
  EXPECT_EQ(track_of(sim), Json("monza"));
}

TEST(MappedFileSimulatorFactory, TakesThePathFromTheEnvironment) {
  TempDir dir;
  FakeEnvironment environment;
  EXPECT_EQ(simulator_memory_path(environment), "/dev/shm/quorvant-sim");
  // An empty value counts like an unset one and gives the default path.
  environment.set("QUORVANT_SIM_MEMORY", "");
  EXPECT_EQ(simulator_memory_path(environment), "/dev/shm/quorvant-sim");

  SimulatorRun run(dir.path() / "elsewhere", 1000.0, "monza");
  environment.set("QUORVANT_SIM_MEMORY", (dir.path() / "elsewhere").string());
  MappedFileSimulatorFactory factory(environment);
  EXPECT_TRUE(factory.available());
  EXPECT_TRUE(factory.create()->startup());

  // Read once, when the factory was made: no environment read at each create.
  environment.set("QUORVANT_SIM_MEMORY", (dir.path() / "nothing-here").string());
  EXPECT_TRUE(factory.create()->startup());
}

}  // namespace

#else

#include <gtest/gtest.h>

// Stands in on Windows, so the suite reports a skipped test with its reason and not an absence.
TEST(MappedFileSimulator, RunsOnPosixSystems) {
  GTEST_SKIP() << "the telemetry file is the Linux simulator interface; Windows maps the named "
                  "mapping (tests/integration/windows)";
}

#endif
