/*
 * Checks, on systems other than Windows, that links planted around the simulator memory are not
 * followed and that its place has one holder at a time. The fixture points QUORVANT_SIM_MEMORY
 * into a temporary directory through a fake environment, which the calls under test receive. The
 * victim file's text shows whether a write went through a link.
 */
#ifndef _WIN32

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "fake_environment.h"
#include "telemetry_writer/simulator_memory.h"
#include "temp_dir.h"

using namespace quorvant;
using namespace quorvant::telemetry_writer;
using namespace quorvant::testing;

namespace {

std::string contents(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

struct PlantedPlace : ::testing::Test {
  PlantedPlace() {
    env.set("QUORVANT_SIM_MEMORY", memory_path.string());
    std::ofstream(victim) << "keep me";
  }
  // Stays ahead of the two paths: members initialise in declaration order, and both call
  // dir.path().
  TempDir dir;
  FakeEnvironment env;
  std::filesystem::path memory_path = dir.path() / "sim";
  std::filesystem::path victim = dir.path() / "victim";
};

TEST_F(PlantedPlace, LinksAtTheNamesBesideTheMemoryAreNeverFollowed) {
  // Where the temporary file used to be named, and the memory's own name.
  std::filesystem::create_symlink(victim,
                                  memory_path.string() + ".new-" + std::to_string(::getpid()));
  std::filesystem::create_symlink(victim, memory_path);
  {
    auto memory = make_simulator_memory(8192, env);
    memory->bytes()[0] = std::byte{1};
    memory->publish();
    EXPECT_FALSE(std::filesystem::is_symlink(memory_path)) << "the link is replaced, not followed";
    EXPECT_EQ(std::filesystem::file_size(memory_path), 8192u);
  }
  EXPECT_EQ(contents(victim), "keep me");
  // exists() follows links and the victim is still present, so a leftover link would fail here
  // too.
  EXPECT_FALSE(std::filesystem::exists(memory_path)) << "removed when the simulator goes";
}

TEST_F(PlantedPlace, ASecondWriterOfThePlaceIsRefused) {
  // Kept in a variable so the claim still stands during the second call, until reset() drops it.
  auto first = claim_simulator_place(env);
  EXPECT_THROW(claim_simulator_place(env), SimulatorMemoryInUse);
  first.reset();
  EXPECT_NO_THROW(claim_simulator_place(env));
}

TEST_F(PlantedPlace, ALinkAtTheLockIsRefusedAndLeftAlone) {
  std::filesystem::create_symlink(victim, memory_path.string() + ".lock");
  EXPECT_THROW(claim_simulator_place(env), std::system_error);
  EXPECT_EQ(contents(victim), "keep me");
}

}  // namespace

#endif
