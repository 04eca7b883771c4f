#pragma once

#include <atomic>
#include <cstdint>

// The allocations made so far on the calling thread, as counted by a
// program that replaces operator new to count them (bench_stream does);
// otherwise none are counted.
std::atomic<std::uint64_t>& thread_allocations();
