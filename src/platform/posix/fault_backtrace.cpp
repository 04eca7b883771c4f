#include "platform/posix/fault_backtrace.h"

#include <execinfo.h>
#include <fcntl.h>
#include <link.h>
#include <signal.h>
#include <time.h>
#include <ucontext.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <system_error>

namespace quorvant::platform {

namespace {

constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
constexpr int kMostFrames = 64;

// What the handler writes, prepared before any fault. A signal handler gets
// no argument of ours, so this is one process-wide object, filled once by
// install_fault_backtrace on the main thread before the handlers exist.
struct Prepared {
  std::array<char, 3072> folder{};   // the dump folder, NUL-terminated
  std::array<char, 1024> program{};  // the program's own path
  std::array<char, 80> build_id{};   // its GNU build id in hex
  std::uintptr_t load_address = 0;   // where the program is mapped
  SupervisorBlock* block = nullptr;
};

Prepared& prepared() {
  static Prepared state;
  return state;
}

template <std::size_t N>
void copy_text(std::array<char, N>& to, const std::string& text) {
  const std::size_t length = std::min(text.size(), N - 1);
  std::memcpy(to.data(), text.data(), length);
  to[length] = '\0';
}

// The build id note of the program itself (the first object listed).
int find_build_id(dl_phdr_info* info, size_t, void* data) {
  auto& state = *static_cast<Prepared*>(data);
  state.load_address = info->dlpi_addr;
  for (int i = 0; i < info->dlpi_phnum; ++i) {
    const auto& header = info->dlpi_phdr[i];
    if (header.p_type != PT_NOTE) continue;
    const auto* at = reinterpret_cast<const unsigned char*>(info->dlpi_addr + header.p_vaddr);
    const auto* end = at + header.p_memsz;
    while (at + sizeof(ElfW(Nhdr)) <= end) {
      const auto* note = reinterpret_cast<const ElfW(Nhdr)*>(at);
      const auto* name = at + sizeof(ElfW(Nhdr));
      const auto* desc = name + ((note->n_namesz + 3) & ~3u);
      if (note->n_type == NT_GNU_BUILD_ID && note->n_namesz == 4 &&
          std::memcmp(name, "GNU", 4) == 0) {
        static constexpr char kDigits[] = "0123456789abcdef";
        std::size_t out = 0;
        for (std::size_t k = 0; k < note->n_descsz && out + 2 < state.build_id.size(); ++k) {
          state.build_id[out++] = kDigits[desc[k] >> 4];
          state.build_id[out++] = kDigits[desc[k] & 15];
        }
        state.build_id[out] = '\0';
        return 1;
      }
      at = desc + ((note->n_descsz + 3) & ~3u);
    }
  }
  return 1;  // only the first object is the program
}

// Writes to a descriptor with write(2) only.
class SafeWriter {
 public:
  explicit SafeWriter(int fd) : fd_(fd) {}
  void text(const char* text) { put(text, std::strlen(text)); }
  void hex(std::uintptr_t value) {
    char digits[2 + 2 * sizeof(value)];
    std::size_t length = 0;
    do {
      digits[sizeof(digits) - 1 - length++] = "0123456789abcdef"[value & 15];
      value >>= 4;
    } while (value != 0);
    digits[sizeof(digits) - 1 - length++] = 'x';
    digits[sizeof(digits) - 1 - length++] = '0';
    put(digits + sizeof(digits) - length, length);
  }

 private:
  void put(const char* data, std::size_t length) {
    while (length > 0) {
      const ssize_t written = ::write(fd_, data, length);
      if (written <= 0) return;
      data += written;
      length -= static_cast<std::size_t>(written);
    }
  }
  int fd_;
};

const char* signal_name(int signal) {
  switch (signal) {
    case SIGSEGV:
      return "SIGSEGV (segmentation fault)";
    case SIGBUS:
      return "SIGBUS (bus error)";
    case SIGILL:
      return "SIGILL (illegal instruction)";
    case SIGFPE:
      return "SIGFPE (arithmetic fault)";
    case SIGABRT:
      return "SIGABRT (abort)";
    default:
      return "a fatal signal";
  }
}

// Appends `value` with at least `width` digits to `out` at `at`.
std::size_t put_number(char* out, std::size_t at, long value, int width) {
  char digits[24];
  int length = 0;
  do {
    digits[length++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value > 0 && length < 24);
  while (length < width) digits[length++] = '0';
  while (length > 0) out[at++] = digits[--length];
  return at;
}

// "backtrace-YYYYMMDD-HHMMSS-<pid>.txt" in UTC, without the C library's
// time functions (none is async-signal-safe): days to a civil date by
// Howard Hinnant's algorithm.
void dump_name(char* out, std::size_t size) {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  const long seconds = now.tv_sec;
  const long days = seconds / 86400, rest = seconds % 86400;
  const long z = days + 719468, era = z / 146097, doe = z - era * 146097;
  const long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const long doy = doe - (365 * yoe + yoe / 4 - yoe / 100), mp = (5 * doy + 2) / 153;
  const long day = doy - (153 * mp + 2) / 5 + 1, month = mp < 10 ? mp + 3 : mp - 9;
  const long year = yoe + era * 400 + (month <= 2);
  char name[96];
  std::size_t at = 0;
  for (const char c : {'b', 'a', 'c', 'k', 't', 'r', 'a', 'c', 'e', '-'}) name[at++] = c;
  at = put_number(name, at, year, 4);
  at = put_number(name, at, month, 2);
  at = put_number(name, at, day, 2);
  name[at++] = '-';
  at = put_number(name, at, rest / 3600, 2);
  at = put_number(name, at, rest / 60 % 60, 2);
  at = put_number(name, at, rest % 60, 2);
  name[at++] = '-';
  at = put_number(name, at, ::getpid(), 1);
  for (const char c : {'.', 't', 'x', 't'}) name[at++] = c;
  name[at] = '\0';
  std::memcpy(out, name, std::min(size, at + 1));
  out[size - 1] = '\0';
}

std::uintptr_t instruction_address(void* context) {
#if defined(__x86_64__)
  return static_cast<std::uintptr_t>(static_cast<ucontext_t*>(context)->uc_mcontext.gregs[REG_RIP]);
#elif defined(__aarch64__)
  return static_cast<std::uintptr_t>(static_cast<ucontext_t*>(context)->uc_mcontext.pc);
#else
  (void)context;
  return 0;
#endif
}

void write_report(int fd, int signal, const siginfo_t* info, void* context) {
  const Prepared& state = prepared();
  SafeWriter out(fd);
  out.text("quorvant-daemon fault\nsignal ");
  out.text(signal_name(signal));
  out.text("\nfault address ");
  if (signal == SIGABRT) {
    out.text("none");
  } else {
    out.hex(reinterpret_cast<std::uintptr_t>(info->si_addr));
  }
  out.text("\nprogram ");
  out.text(state.program.data());
  out.text("\nbuild id ");
  out.text(state.build_id.data());
  out.text("\nload address ");
  out.hex(state.load_address);
  out.text("\ninstruction address ");
  out.hex(instruction_address(context));
  out.text("\nreturn addresses\n");
  void* frames[kMostFrames];
  const int count = ::backtrace(frames, kMostFrames);
  for (int i = 0; i < count; ++i) {
    out.hex(reinterpret_cast<std::uintptr_t>(frames[i]));
    out.text("\n");
  }
}

void on_fatal_signal(int signal, siginfo_t* info, void* context) {
  const int saved_errno = errno;
  Prepared& state = prepared();
  char name[sizeof(state.block->dump_name)];
  dump_name(name, sizeof(name));
  char path[sizeof(state.folder) + sizeof(name) + 2];
  const std::size_t folder_length = std::strlen(state.folder.data());
  std::memcpy(path, state.folder.data(), folder_length);
  path[folder_length] = '/';
  std::memcpy(path + folder_length + 1, name, std::strlen(name) + 1);
  const int fd = ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd >= 0) {
    write_report(fd, signal, info, context);
    ::close(fd);
    if (state.block != nullptr) std::memcpy(state.block->dump_name, name, sizeof(name));
  }
  errno = saved_errno;
  // The handler was reset on entry: once it returns, the signal raised here
  // (or the fault itself, again) ends the process as it would have.
  ::raise(signal);
}

}  // namespace

void install_fault_backtrace(const std::filesystem::path& folder, SupervisorBlock& block) {
  Prepared& state = prepared();
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  copy_text(state.folder, folder.string());
  copy_text(state.program, std::filesystem::read_symlink("/proc/self/exe", error).string());
  dl_iterate_phdr(find_build_id, &state);
  state.block = &block;
  // The first backtrace loads the unwinder (a library load, which a handler
  // must not do): take it now.
  void* frames[4];
  ::backtrace(frames, 4);
  // A stack overflow leaves no stack for the handler: give the main thread
  // one of its own.
  static std::array<char, 64 * 1024> handler_stack;
  stack_t stack{};
  stack.ss_sp = handler_stack.data();
  stack.ss_size = handler_stack.size();
  ::sigaltstack(&stack, nullptr);
  struct sigaction action {};
  action.sa_sigaction = on_fatal_signal;
  action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND;
  sigemptyset(&action.sa_mask);
  for (const int signal : kFatalSignals) ::sigaction(signal, &action, nullptr);
}

}  // namespace quorvant::platform
