#include <windows.h>
// After windows.h:
#include <tlhelp32.h>

#include "process_tree.h"

namespace quorvant::testing {

std::vector<std::int64_t> children_of(std::int64_t parent) {
  std::vector<std::int64_t> found;
  const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return found;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof(entry);
  for (BOOL more = Process32FirstW(snapshot, &entry); more;
       more = Process32NextW(snapshot, &entry)) {
    if (static_cast<std::int64_t>(entry.th32ParentProcessID) == parent &&
        process_runs(entry.th32ProcessID)) {
      found.push_back(entry.th32ProcessID);
    }
  }
  CloseHandle(snapshot);
  return found;
}

void kill_process(std::int64_t pid) {
  const HANDLE process = OpenProcess(PROCESS_TERMINATE, FALSE, static_cast<DWORD>(pid));
  if (process == nullptr) return;
  TerminateProcess(process, 1);  // Task Manager's and taskkill /f's status
  CloseHandle(process);
}

bool process_runs(std::int64_t pid) {
  const HANDLE process =
      OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
  if (process == nullptr) return false;
  DWORD status = 0;
  const bool runs = GetExitCodeProcess(process, &status) && status == STILL_ACTIVE;
  CloseHandle(process);
  return runs;
}

}  // namespace quorvant::testing
