#include "platform/supervised_child.h"

#include <windows.h>
// After windows.h:
#include <dbghelp.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <stdexcept>
#include <string>

#include "platform/stop_request.h"
#include "platform/win32/supervisor_block_mapping.h"
#include "platform/win32/wide_text.h"

namespace quorvant::platform {

namespace {

// The status a child ended by the supervisor gets (a hang, a stop that took
// too long): what Task Manager gives, too.
constexpr UINT kKilledStatus = 1;

// One argument as CreateProcessW's parser (CommandLineToArgvW) reads it back.
std::wstring quoted(const std::wstring& argument) {
  if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
    return argument;
  }
  std::wstring out = L"\"";
  std::size_t backslashes = 0;
  for (const wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    out.push_back(c);
  }
  out.append(backslashes * 2, L'\\');
  out.push_back(L'"');
  return out;
}

// Our environment block with `changes` added or replaced.
std::wstring environment_block(const std::vector<std::pair<std::string, std::string>>& changes) {
  std::vector<std::pair<std::wstring, std::wstring>> wide;
  for (const auto& [name, value] : changes) {
    wide.emplace_back(utf8_to_wide(name) + L"=", utf8_to_wide(value));
  }
  std::wstring block;
  wchar_t* strings = GetEnvironmentStringsW();
  for (const wchar_t* entry = strings; entry != nullptr && *entry != L'\0';
       entry += wcslen(entry) + 1) {
    const std::wstring text(entry);
    bool replaced = false;
    for (const auto& [prefix, value] : wide) {
      replaced = replaced || _wcsnicmp(text.c_str(), prefix.c_str(), prefix.size()) == 0;
    }
    if (!replaced) block.append(text).push_back(L'\0');
  }
  if (strings != nullptr) FreeEnvironmentStringsW(strings);
  for (const auto& [prefix, value] : wide) block.append(prefix + value).push_back(L'\0');
  block.push_back(L'\0');
  return block;
}

// "minidump-YYYYMMDD-HHMMSS-<pid>.dmp", UTC.
std::string dump_name(DWORD pid) {
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_s(&utc, &now);
  char name[64];
  std::snprintf(name, sizeof(name), "minidump-%04d%02d%02d-%02d%02d%02d-%lu.dmp",
                utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min,
                utc.tm_sec, static_cast<unsigned long>(pid));
  return name;
}

// An inheritable copy of a standard handle, or null.
HANDLE inheritable_copy(DWORD which) {
  const HANDLE handle = GetStdHandle(which);
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return nullptr;
  HANDLE copy = nullptr;
  if (!DuplicateHandle(GetCurrentProcess(), handle, GetCurrentProcess(), &copy, 0, TRUE,
                       DUPLICATE_SAME_ACCESS)) {
    return nullptr;
  }
  return copy;
}

class WindowsChild final : public SupervisedChild {
 public:
  explicit WindowsChild(const ChildLaunch& launch) : block_(SupervisorBlockMapping::create()) {
    job_ = CreateJobObjectW(nullptr, nullptr);
    if (job_ == nullptr) throw std::runtime_error("cannot create the daemon's job object");
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    SetInformationJobObject(job_, JobObjectExtendedLimitInformation, &limits, sizeof(limits));
    start(launch);
  }

  ~WindowsChild() override {
    if (!ended_) kill();
    for (HANDLE handle : {process_, job_}) {
      if (handle != nullptr) CloseHandle(handle);
    }
  }

  ChildWake wait(double seconds) override {
    if (ended_) return ChildWake::ended;
    const HANDLE events[] = {process_, block_.fault_event()};
    const DWORD got = WaitForMultipleObjects(2, events, FALSE, static_cast<DWORD>(seconds * 1000));
    if (got == WAIT_OBJECT_0) return finish();
    if (got == WAIT_OBJECT_0 + 1) return ChildWake::fault_reported;
    return ChildWake::timed_out;
  }

  ChildEnd end() const override { return end_; }
  std::uint64_t beats() const override {
    return block_.block().beats.load(std::memory_order_relaxed);
  }
  bool refused() const override { return block_.block().refused.load() != 0; }

  void request_stop() override {
    if (!ended_) request_daemon_stop(std::chrono::milliseconds(0));
  }

  void kill() override {
    if (ended_) return;
    TerminateJobObject(job_, kKilledStatus);
    WaitForSingleObject(process_, INFINITE);
    finish();
  }

  std::string dump_fault(const std::filesystem::path& folder) override {
    const SupervisorBlock& block = block_.block();
    MINIDUMP_EXCEPTION_INFORMATION exception{};
    exception.ThreadId = block.fault_thread;
    exception.ExceptionPointers =
        reinterpret_cast<EXCEPTION_POINTERS*>(static_cast<std::uintptr_t>(block.fault_pointers));
    exception.ClientPointers = TRUE;  // the pointers are the child's
    std::string name = write_dump(folder, &exception);
    SetEvent(block_.dumped_event());
    return name;
  }

  std::string dump_hang(const std::filesystem::path& folder) override {
    std::string name = write_dump(folder, nullptr);
    kill();
    return name;
  }

  std::string own_dump_name() const override { return ""; }

 private:
  void start(const ChildLaunch& launch) {
    std::wstring command_line = quoted(launch.program.wstring());
    for (const std::string& arg : launch.args) command_line += L" " + quoted(utf8_to_wide(arg));
    auto changes = launch.env;
    changes.emplace_back(kSupervisorLinkVariable, block_.token());
    std::wstring environment = environment_block(changes);
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    // The daemon writes where the supervisor writes (a console's pipe or file).
    const HANDLE std_handles[] = {inheritable_copy(STD_INPUT_HANDLE),
                                  inheritable_copy(STD_OUTPUT_HANDLE),
                                  inheritable_copy(STD_ERROR_HANDLE)};
    if (std_handles[1] != nullptr || std_handles[2] != nullptr) {
      startup.dwFlags = STARTF_USESTDHANDLES;
      startup.hStdInput = std_handles[0];
      startup.hStdOutput = std_handles[1];
      startup.hStdError = std_handles[2];
    }
    PROCESS_INFORMATION info{};
    const BOOL started = CreateProcessW(
        launch.program.wstring().c_str(), command_line.data(), nullptr, nullptr, TRUE,
        CREATE_SUSPENDED | CREATE_NO_WINDOW | CREATE_UNICODE_ENVIRONMENT | CREATE_NEW_PROCESS_GROUP,
        environment.data(), nullptr, &startup, &info);
    const DWORD error = GetLastError();
    for (HANDLE handle : std_handles) {
      if (handle != nullptr) CloseHandle(handle);
    }
    if (!started) {
      throw std::runtime_error("cannot start " + launch.program.string() + " (error " +
                               std::to_string(error) + ")");
    }
    // In the job before it runs a single instruction: nothing it starts escapes.
    AssignProcessToJobObject(job_, info.hProcess);
    ResumeThread(info.hThread);
    CloseHandle(info.hThread);
    process_ = info.hProcess;
    pid_ = info.dwProcessId;
  }

  ChildWake finish() {
    DWORD status = 0;
    GetExitCodeProcess(process_, &status);
    end_ = {ChildEnd::Kind::exit_status, static_cast<std::uint32_t>(status)};
    ended_ = true;
    return ChildWake::ended;
  }

  // A minidump of the child into `folder`: threads with their stacks, the
  // modules, the exception when one is given. Returns its name, or "".
  std::string write_dump(const std::filesystem::path& folder,
                         MINIDUMP_EXCEPTION_INFORMATION* exception) {
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    const std::string name = dump_name(pid_);
    const HANDLE file = CreateFileW((folder / name).wstring().c_str(), GENERIC_WRITE, 0, nullptr,
                                    CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return "";
    const auto kind =
        static_cast<MINIDUMP_TYPE>(MiniDumpWithThreadInfo | MiniDumpWithUnloadedModules |
                                   MiniDumpWithIndirectlyReferencedMemory);
    const BOOL written = MiniDumpWriteDump(process_, pid_, file, kind, exception, nullptr, nullptr);
    CloseHandle(file);
    if (!written) {
      DeleteFileW((folder / name).wstring().c_str());
      return "";
    }
    return name;
  }

  SupervisorBlockMapping block_;
  HANDLE job_ = nullptr;
  HANDLE process_ = nullptr;
  DWORD pid_ = 0;
  bool ended_ = false;
  ChildEnd end_;
};

}  // namespace

std::unique_ptr<SupervisedChild> start_supervised_child(const ChildLaunch& launch) {
  return std::make_unique<WindowsChild>(launch);
}

}  // namespace quorvant::platform
