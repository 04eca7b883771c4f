// The Windows side of ChildProcess: CreateProcessW in a new process group,
// standard output and error redirected to files, and the console's Ctrl+Break
// as the polite stop that SIGINT and SIGTERM stand for.
#include <signal.h>
#include <windows.h>

#include <algorithm>
#include <cwctype>
#include <stdexcept>

#include "child_process.h"
#include "console_win32.h"
#include "platform/win32/wide_text.h"

namespace quorvant::testing {

namespace {

std::filesystem::path capture_file(const char* kind) {
  static int counter = 0;
  return std::filesystem::temp_directory_path() /
         ("quorvant-child-" + std::to_string(GetCurrentProcessId()) + "-" +
          std::to_string(counter++) + "." + kind);
}

// One argument quoted so the C runtime's parser gives it back unchanged.
std::wstring quoted(const std::wstring& argument) {
  if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
    return argument;
  }
  std::wstring out = L"\"";
  for (auto it = argument.begin();; ++it) {
    std::size_t backslashes = 0;
    while (it != argument.end() && *it == L'\\') ++it, ++backslashes;
    if (it == argument.end()) {
      out.append(backslashes * 2, L'\\');
      break;
    }
    if (*it == L'"') {
      out.append(backslashes * 2 + 1, L'\\');
    } else {
      out.append(backslashes, L'\\');
    }
    out.push_back(*it);
  }
  out.push_back(L'"');
  return out;
}

std::wstring upper(std::wstring text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](wchar_t c) { return static_cast<wchar_t>(std::towupper(c)); });
  return text;
}

// The test's environment with `env` laid over it: names compare without case,
// as Windows does, and the block is sorted the way Windows keeps it.
std::wstring environment_block(const std::map<std::string, std::string>& env) {
  std::map<std::wstring, std::wstring> merged;  // upper-case name -> "Name=value"
  if (wchar_t* strings = GetEnvironmentStringsW(); strings != nullptr) {
    for (const wchar_t* entry = strings; *entry != L'\0'; entry += std::wcslen(entry) + 1) {
      const std::wstring text(entry);
      const auto equals = text.find(L'=', 1);  // "=C:=C:\..." names start with '='
      if (equals != std::wstring::npos) merged[upper(text.substr(0, equals))] = text;
    }
    FreeEnvironmentStringsW(strings);
  }
  for (const auto& [key, value] : env) {
    const std::wstring name = platform::utf8_to_wide(key);
    merged[upper(name)] = name + L"=" + platform::utf8_to_wide(value);
  }
  std::wstring block;
  for (const auto& [key, entry] : merged) block += entry + L'\0';
  block += L'\0';
  return block;
}

HANDLE inheritable_file(const std::filesystem::path& file, DWORD access, DWORD disposition) {
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  return CreateFileW(file.wstring().c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                     disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace

ChildProcess::ChildProcess(const std::filesystem::path& program,
                           const std::vector<std::string>& args,
                           const std::map<std::string, std::string>& env)
    : out_file_(capture_file("out")), err_file_(capture_file("err")) {
  use_own_console();  // so send_signal can reach the child
  std::wstring command_line = quoted(program.wstring());
  for (const auto& argument : args) command_line += L" " + quoted(platform::utf8_to_wide(argument));
  std::wstring block = environment_block(env);

  const HANDLE out = inheritable_file(out_file_, GENERIC_WRITE, CREATE_ALWAYS);
  const HANDLE err = inheritable_file(err_file_, GENERIC_WRITE, CREATE_ALWAYS);
  const HANDLE in = inheritable_file("NUL", GENERIC_READ, OPEN_EXISTING);
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = in;
  startup.hStdOutput = out;
  startup.hStdError = err;
  PROCESS_INFORMATION info{};
  const BOOL started =
      CreateProcessW(program.wstring().c_str(), command_line.data(), nullptr, nullptr, TRUE,
                     CREATE_NEW_PROCESS_GROUP | CREATE_UNICODE_ENVIRONMENT, block.data(), nullptr,
                     &startup, &info);
  const DWORD error = GetLastError();
  for (HANDLE handle : {out, err, in}) {
    if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
  }
  if (!started) {
    throw std::runtime_error("cannot start " + program.string() + ": Windows error " +
                             std::to_string(error));
  }
  CloseHandle(info.hThread);
  process_ = info.hProcess;
  pid_ = static_cast<pid_t>(info.dwProcessId);
}

ChildProcess::~ChildProcess() {
  if (!status_) {
    TerminateProcess(process_, 1);
    WaitForSingleObject(process_, INFINITE);
  }
  CloseHandle(process_);
  std::error_code ignored;
  std::filesystem::remove(out_file_, ignored);
  std::filesystem::remove(err_file_, ignored);
}

void ChildProcess::send_signal(int signal) {
  if (status_) return;
  if (signal == SIGINT || signal == SIGTERM || signal == SIGBREAK) {
    // Windows cannot aim Ctrl+C at one process group, only Ctrl+Break; Wine
    // sends only Ctrl+C, and to the group it is given.
    const auto group = static_cast<DWORD>(pid_);
    if (!GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, group)) {
      GenerateConsoleCtrlEvent(CTRL_C_EVENT, group);
    }
  } else {
    TerminateProcess(process_, 128 + static_cast<UINT>(signal));
  }
}

std::optional<int> ChildProcess::wait_for_exit(std::chrono::milliseconds timeout) {
  if (status_) return status_;
  if (WaitForSingleObject(process_, static_cast<DWORD>(timeout.count())) != WAIT_OBJECT_0) {
    return std::nullopt;
  }
  DWORD code = 0;
  GetExitCodeProcess(process_, &code);
  status_ = static_cast<int>(code);
  return status_;
}

}  // namespace quorvant::testing
