#include "platform/supervisor_link.h"

#include <windows.h>

#include <csignal>
#include <cstdint>
#include <exception>
#include <string>

#include "platform/environment.h"
#include "platform/win32/supervisor_block_mapping.h"

namespace quorvant::platform {

namespace {

// The exception an abort (and a std::terminate, which aborts) is reported
// with: the system's own code for a program that ended itself on a fatal
// error.
constexpr DWORD kAbortCode = 0x40000015;  // STATUS_FATAL_APP_EXIT
// How long a faulting daemon waits for its supervisor's dump.
constexpr DWORD kDumpPatience = 60000;

// The filter and the abort handler get no argument of ours: the link they
// report through is one process-wide pointer, set once before either exists.
SupervisorBlockMapping*& reporting_to() {
  static SupervisorBlockMapping* mapping = nullptr;
  return mapping;
}

// The unhandled-exception filter: Microsoft advises against writing a dump
// from the process that crashed, so this only tells the supervisor where the
// exception is and waits while it writes the dump from outside. The process
// then ends with the exception's code.
LONG WINAPI report_fault(EXCEPTION_POINTERS* pointers) {
  SupervisorBlockMapping* mapping = reporting_to();
  if (mapping == nullptr) return EXCEPTION_CONTINUE_SEARCH;
  SupervisorBlock& block = mapping->block();
  std::uint32_t expected = 0;
  if (block.fault.compare_exchange_strong(expected, 1)) {  // the first fault only
    block.fault_thread = GetCurrentThreadId();
    block.fault_code = pointers->ExceptionRecord->ExceptionCode;
    block.fault_pointers = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(pointers));
    SetEvent(mapping->fault_event());
  }
  WaitForSingleObject(mapping->dumped_event(), kDumpPatience);
  return EXCEPTION_EXECUTE_HANDLER;
}

// abort() raises SIGABRT; raised again as an exception it reaches the filter
// with this thread's context, and the dump shows where it was called.
void on_abort(int) {
  RaiseException(kAbortCode, EXCEPTION_NONCONTINUABLE, 0, nullptr);
}

class WindowsSupervisorLink final : public SupervisorLink {
 public:
  explicit WindowsSupervisorLink(SupervisorBlockMapping mapping) : mapping_(std::move(mapping)) {}

  void beat() override { mapping_.block().beats.fetch_add(1, std::memory_order_relaxed); }
  void report_refused() override { mapping_.block().refused.store(1); }
  void report_faults_to(const std::filesystem::path&) override {
    // The supervisor writes the dump into the folder it chose.
    reporting_to() = &mapping_;
    SetUnhandledExceptionFilter(report_fault);
    std::signal(SIGABRT, on_abort);
    std::set_terminate([] { std::abort(); });
  }

 private:
  SupervisorBlockMapping mapping_;
};

}  // namespace

std::unique_ptr<SupervisorLink> open_supervisor_link(Environment& environment) {
  const auto token = environment.get(kSupervisorLinkVariable);
  if (!token) return nullptr;
  try {
    return std::make_unique<WindowsSupervisorLink>(SupervisorBlockMapping::open(*token));
  } catch (const std::exception&) {
    return nullptr;
  }
}

}  // namespace quorvant::platform
