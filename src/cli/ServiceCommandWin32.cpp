/*
 * Installs, starts, stops and removes the Windows service that runs the uploader, and is that
 * service's own process when the service manager starts it with "service run". ServiceCommand
 * picks the action. Each management action opens the service manager and the service through
 * ScHandle, which closes them on every return path, and reports failures with the system's error
 * text. Start and stop poll the service state through WaitWhile. In the service process,
 * ServiceMain registers OnControl, opens service.log in the journal folder and runs the upload
 * loop into it. Report and OnControl share the status fields under one lock, and a stop request
 * reaches the loop through StopSignals::Raise.
 */
#include <windows.h>

#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include "cli/Commands.h"
#include "cli/StopSignals.h"
#include "platform/AccountRights.h"
#include "platform/Paths.h"
#include "platform/WindowsText.h"

namespace pelvar::cli {
namespace {

using platform::windows_text::Narrow;
using platform::windows_text::SystemErrorText;
using platform::windows_text::Widen;

constexpr wchar_t kServiceName[] = L"PelvarUploader";
constexpr wchar_t kDisplayName[] = L"Pelvar uploader";
constexpr wchar_t kDescription[] =
    L"Uploads the agency's relay rows to the supervision server (pelvar-cli run), with nobody "
    L"logged on.";
constexpr char kUsage[] =
    "usage: pelvar-cli service install [--account NAME --password PW] | uninstall | start | "
    "stop\n";
// Stop gives its stop notice at most 10 s after the request; the rest is
// for a cycle to unwind.
constexpr DWORD kStopWaitHintMs = 15000;
// How long start and stop wait for the new state.
constexpr DWORD kStateWaitMs = 30000;
// Pause after the first running report before Start looks again, so a run that ends at once shows
// as stopped rather than running.
constexpr DWORD kSettleMs = 1000;

// Closes a service manager handle when it goes.
class ScHandle {
 public:
  // Takes ownership of a handle that may be null; callers test it through operator bool before
  // use.
  explicit ScHandle(SC_HANDLE handle) : handle_(handle) {}
  ~ScHandle() {
    if (handle_ != nullptr)
      ::CloseServiceHandle(handle_);
  }
  // Not copyable, so no two objects ever close the same handle.
  ScHandle(const ScHandle&) = delete;
  ScHandle& operator=(const ScHandle&) = delete;
  explicit operator bool() const { return handle_ != nullptr; }
  SC_HANDLE get() const { return handle_; }

 private:
  SC_HANDLE handle_;
};

// The last system error of what failed, on standard error; exit code 1.
int Failed(const char* what, DWORD error = ::GetLastError()) {
  // The default argument is evaluated at the call, before anything here can overwrite the last
  // error, so the message carries the failing call's error.
  std::fprintf(stderr, "pelvar-cli service: %s: %s\n", what, SystemErrorText(error).c_str());
  return 1;
}

// Local machine, default database; a null result is passed on and tested by every caller.
ScHandle OpenManager(DWORD access) {
  return ScHandle(::OpenSCManagerW(nullptr, nullptr, access));
}

// Waits until the service leaves pendingState or kStateWaitMs pass; the state then.
DWORD WaitWhile(SC_HANDLE service, DWORD pendingState, SERVICE_STATUS_PROCESS& status) {
  // A 64-bit tick count does not wrap. Polling every 250 ms up to 30000 ms makes about 120 queries
  // at most.
  const ULONGLONG deadline = ::GetTickCount64() + kStateWaitMs;
  for (;;) {
    DWORD needed = 0;
    // Zero is no service state, so a failed query returns 0, which the callers' switches report as
    // "cannot query the service".
    if (!::QueryServiceStatusEx(service, SC_STATUS_PROCESS_INFO, reinterpret_cast<BYTE*>(&status),
                                sizeof status, &needed))
      return 0;
    // On timeout the pending state itself comes back, which the callers handle in their default
    // case.
    if (status.dwCurrentState != pendingState || ::GetTickCount64() >= deadline)
      return status.dwCurrentState;
    ::Sleep(250);
  }
}

DWORD ExitCodeOf(const SERVICE_STATUS_PROCESS& status) {
  // Report stores run's nonzero exit code as a service-specific error, so this reads it back: a
  // run that ended with 3 shows as 3.
  return status.dwWin32ExitCode == ERROR_SERVICE_SPECIFIC_ERROR ? status.dwServiceSpecificExitCode
                                                                : status.dwWin32ExitCode;
}

// A local account may be named without its machine: ".\name" then.
std::wstring FullAccountName(const std::string& account) {
  std::wstring wide = Widen(account);
  // "DOMAIN\name" and "name@domain" are kept as given; "svc" becomes ".\svc".
  if (wide.find(L'\\') == std::wstring::npos && wide.find(L'@') == std::wstring::npos)
    wide = L".\\" + wide;
  return wide;
}

// The right to log on as a service, which the service manager needs for an
// account other than the system's own and which an administrator's tool
// would otherwise give.
DWORD GrantServiceLogon(const std::wstring& account) {
  // LookupAccountNameW gets the bare name, searched from the local machine: ".\svc" becomes "svc".
  std::wstring name = account.rfind(L".\\", 0) == 0 ? account.substr(2) : account;
  // SECURITY_MAX_SID_SIZE holds any SID, so the lookup cannot need a larger buffer.
  BYTE sid[SECURITY_MAX_SID_SIZE];
  DWORD sidSize = sizeof sid;
  wchar_t domain[256];
  DWORD domainSize = ARRAYSIZE(domain);
  SID_NAME_USE use;
  if (!::LookupAccountNameW(nullptr, name.c_str(), sid, &sidSize, domain, &domainSize, &use))
    return ::GetLastError();
  // Install reads the result as an error code, nonzero meaning failure.
  return platform::GrantAccountRight(sid, L"SeServiceLogonRight");
}

int Install(const std::vector<std::string>& arguments) {
  std::string account;
  std::string password;
  bool hasPassword = false;
  // Index 0 is "install" itself. An unknown option, or one missing its value, ends with usage and
  // code 2; a repeated option keeps its last value.
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    if (arguments[i] == "--account" && i + 1 < arguments.size()) {
      account = arguments[++i];
    } else if (arguments[i] == "--password" && i + 1 < arguments.size()) {
      password = arguments[++i];
      hasPassword = true;
    } else {
      std::fputs(kUsage, stderr);
      return 2;
    }
  }
  // An account comes with its password, which may be empty.
  if (account.empty() == hasPassword) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  // The quoted path keeps a path with spaces whole; "service run" brings the started process to
  // RunAsService.
  const std::wstring command = L"\"" + Widen(platform::ExecutablePath()) + L"\" service run";
  const std::wstring accountName = account.empty() ? std::wstring() : FullAccountName(account);
  const std::wstring passwordText = Widen(password);
  // Null account and password make CreateServiceW run the service as LocalSystem.
  const wchar_t* accountArgument = account.empty() ? nullptr : accountName.c_str();
  const wchar_t* passwordArgument = account.empty() ? nullptr : passwordText.c_str();

  ScHandle manager = OpenManager(SC_MANAGER_CONNECT | SC_MANAGER_CREATE_SERVICE);
  if (!manager)
    return Failed("cannot open the service manager");
  // The right is given before the service is created or changed, so a failure here leaves the
  // service as it was.
  if (!account.empty()) {
    if (DWORD error = GrantServiceLogon(accountName))
      return Failed("cannot give the account the right to log on as a service", error);
  }
  SC_HANDLE handle = ::CreateServiceW(manager.get(), kServiceName, kDisplayName, SERVICE_ALL_ACCESS,
                                      SERVICE_WIN32_OWN_PROCESS, SERVICE_AUTO_START,
                                      SERVICE_ERROR_NORMAL, command.c_str(), nullptr, nullptr,
                                      nullptr, accountArgument, passwordArgument);
  // Installed before (an update): the same service, with this program and account.
  const bool updated = handle == nullptr && ::GetLastError() == ERROR_SERVICE_EXISTS;
  // The existing service is reopened so the configuration below can be rewritten.
  if (updated) {
    handle = ::OpenServiceW(manager.get(), kServiceName, SERVICE_ALL_ACCESS);
    if (handle == nullptr)
      return Failed("cannot open the service");
  }
  // No system call comes between the failed CreateServiceW and Failed, so its error is the one
  // printed.
  ScHandle service(handle);
  if (!service)
    return Failed("cannot install the service");
  // An update without --account switches the service back to LocalSystem with an empty password,
  // dropping any account set before.
  if (updated &&
      !::ChangeServiceConfigW(service.get(), SERVICE_WIN32_OWN_PROCESS, SERVICE_AUTO_START,
                              SERVICE_ERROR_NORMAL, command.c_str(), nullptr, nullptr, nullptr,
                              account.empty() ? L"LocalSystem" : accountArgument,
                              account.empty() ? L"" : passwordArgument, kDisplayName))
    return Failed("cannot change the service");
  // The description's result goes unchecked: the install counts as done without it.
  SERVICE_DESCRIPTIONW description{const_cast<wchar_t*>(kDescription)};
  ::ChangeServiceConfig2W(service.get(), SERVICE_CONFIG_DESCRIPTION, &description);
  std::printf(
      "%s service \"Pelvar uploader\" (%s, automatic start, as %s); start it with "
      "pelvar-cli service start\n",
      updated ? "updated the" : "installed the", Narrow(kServiceName).c_str(),
      account.empty() ? "LocalSystem" : account.c_str());
  return 0;
}

int Start() {
  ScHandle manager = OpenManager(SC_MANAGER_CONNECT);
  if (!manager)
    return Failed("cannot open the service manager");
  ScHandle service(
      ::OpenServiceW(manager.get(), kServiceName, SERVICE_START | SERVICE_QUERY_STATUS));
  if (!service)
    return Failed("cannot open the service");
  // An already running service counts as success, with exit code 0.
  if (!::StartServiceW(service.get(), 0, nullptr)) {
    if (::GetLastError() != ERROR_SERVICE_ALREADY_RUNNING)
      return Failed("cannot start the service");
    std::puts("the service \"Pelvar uploader\" is already running");
    return 0;
  }
  SERVICE_STATUS_PROCESS status{};
  // Waits while the manager still shows the start as pending.
  DWORD state = WaitWhile(service.get(), SERVICE_START_PENDING, status);
  if (state == SERVICE_RUNNING) {
    // Without saved settings `run` ends at once, right after the service reported running.
    ::Sleep(kSettleMs);
    // Once the state is no longer start-pending, this returns after a single query, so it only
    // re-reads the state after the pause.
    state = WaitWhile(service.get(), SERVICE_START_PENDING, status);
  }
  switch (state) {
    case SERVICE_RUNNING:
      std::puts("the service \"Pelvar uploader\" is running");
      return 0;
    // The service stopped during or right after start: its exit code and the log path tell where
    // to look.
    case SERVICE_STOPPED:
      std::fprintf(stderr,
                   "pelvar-cli service: the service ended at once (exit code %lu); its lines "
                   "are in %s\n",
                   ExitCodeOf(status),
                   (platform::JournalBaseFolder() / "service.log").string().c_str());
      return 1;
    case 0:
      return Failed("cannot query the service");
    // Still start-pending after 30 s, or any other state.
    default:
      std::fputs("pelvar-cli service: the service did not report running within 30 s\n", stderr);
      return 1;
  }
}

// Stops the service when it runs and waits for it; 0 when it is stopped.
int StopService(SC_HANDLE service) {
  SERVICE_STATUS plain{};
  // Not active counts as stopped, so Uninstall goes on to remove a service that is not running.
  if (!::ControlService(service, SERVICE_CONTROL_STOP, &plain)) {
    const DWORD error = ::GetLastError();
    if (error == ERROR_SERVICE_NOT_ACTIVE) {
      std::puts("the service \"Pelvar uploader\" is not running");
      return 0;
    }
    return Failed("cannot stop the service", error);
  }
  SERVICE_STATUS_PROCESS status{};
  // Waits while the stop is pending, up to kStateWaitMs.
  switch (WaitWhile(service, SERVICE_STOP_PENDING, status)) {
    case SERVICE_STOPPED:
      std::printf("the service \"Pelvar uploader\" stopped (exit code %lu)\n", ExitCodeOf(status));
      return 0;
    case 0:
      return Failed("cannot query the service");
    default:
      std::fputs("pelvar-cli service: the service did not stop within 30 s\n", stderr);
      return 1;
  }
}

int Stop() {
  ScHandle manager = OpenManager(SC_MANAGER_CONNECT);
  if (!manager)
    return Failed("cannot open the service manager");
  ScHandle service(
      ::OpenServiceW(manager.get(), kServiceName, SERVICE_STOP | SERVICE_QUERY_STATUS));
  if (!service)
    return Failed("cannot open the service");
  return StopService(service.get());
}

int Uninstall() {
  ScHandle manager = OpenManager(SC_MANAGER_CONNECT);
  if (!manager)
    return Failed("cannot open the service manager");
  ScHandle service(
      ::OpenServiceW(manager.get(), kServiceName, SERVICE_STOP | SERVICE_QUERY_STATUS | DELETE));
  if (!service)
    return Failed("cannot open the service");
  // Any nonzero result ends here, so a service that cannot be stopped is never removed.
  if (int code = StopService(service.get()))
    return code;
  if (!::DeleteService(service.get()))
    return Failed("cannot remove the service");
  std::puts("removed the service \"Pelvar uploader\"");
  return 0;
}

// The running service: its status as the manager sees it, kept under a lock
// since the control handler reports from a thread of its own.
SERVICE_STATUS_HANDLE statusHandle = nullptr;
SRWLOCK statusLock = SRWLOCK_INIT;
// Starts as start-pending; Report changes it only under statusLock.
DWORD currentState = SERVICE_START_PENDING;
// Set once by the first stop or shutdown request.
bool stopRaised = false;

void Report(DWORD state, int exitCode = 0, DWORD waitHintMs = 0) {
  ::AcquireSRWLockExclusive(&statusLock);
  // Nothing after the end, and a stop once asked for stays pending.
  if (currentState != SERVICE_STOPPED &&
      !(state == SERVICE_RUNNING && currentState == SERVICE_STOP_PENDING)) {
    currentState = state;
    SERVICE_STATUS status{};
    status.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
    status.dwCurrentState = state;
    // Pending and stopped reports accept no controls; the manager only sends stop or shutdown
    // after a running report.
    status.dwControlsAccepted =
        state == SERVICE_RUNNING ? SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_SHUTDOWN : 0;
    // A nonzero code becomes a service-specific error: Report(SERVICE_STOPPED, 3) gives
    // ERROR_SERVICE_SPECIFIC_ERROR with 3, which ExitCodeOf reads back.
    status.dwWin32ExitCode = exitCode == 0 ? NO_ERROR : ERROR_SERVICE_SPECIFIC_ERROR;
    status.dwServiceSpecificExitCode = static_cast<DWORD>(exitCode);
    status.dwWaitHint = waitHintMs;
    ::SetServiceStatus(statusHandle, &status);
  }
  ::ReleaseSRWLockExclusive(&statusLock);
}

DWORD WINAPI OnControl(DWORD control, DWORD, void*, void*) {
  switch (control) {
    case SERVICE_CONTROL_STOP:
    case SERVICE_CONTROL_SHUTDOWN: {
      // Once: a second request would end `run` without its stop notice.
      ::AcquireSRWLockExclusive(&statusLock);
      // Test and set under the lock, so a stop and a shutdown arriving together raise only once.
      const bool first = !stopRaised;
      stopRaised = true;
      ::ReleaseSRWLockExclusive(&statusLock);
      if (first) {
        // The 15 s hint tells the manager how long the stop may take before it counts as hung.
        Report(SERVICE_STOP_PENDING, 0, kStopWaitHintMs);
        StopSignals::Raise();
      }
      return NO_ERROR;
    }
    // Interrogate needs nothing more: the manager keeps the last reported status.
    case SERVICE_CONTROL_INTERROGATE:
      return NO_ERROR;
    default:
      // Every other control is refused.
      return ERROR_CALL_NOT_IMPLEMENTED;
  }
}

void WINAPI ServiceMain(DWORD, wchar_t**) {
  // Set before the first Report, which sends every status through this handle.
  statusHandle = ::RegisterServiceCtrlHandlerExW(kServiceName, OnControl, nullptr);
  // Without a handle no status can be reported, so nothing is started.
  if (statusHandle == nullptr)
    return;
  // A 5 s hint covers opening the log before the running report.
  Report(SERVICE_START_PENDING, 0, 5000);
  // A service has no standard output: run's lines, the same bytes, go here.
  const std::filesystem::path logPath = platform::JournalBaseFolder() / "service.log";
  std::error_code ignored;
  // Errors are ignored here; if the folder is missing, _wfopen fails and the service stops with
  // code 1.
  std::filesystem::create_directories(logPath.parent_path(), ignored);
  // Append in binary mode: earlier runs' lines are kept, and run's bytes are written unchanged.
  std::FILE* log = ::_wfopen(logPath.c_str(), L"ab");
  if (log == nullptr) {
    // Exit code 1, which Start shows as the code of a service that ended at once.
    Report(SERVICE_STOPPED, 1);
    return;
  }
  Report(SERVICE_RUNNING);
  // An exception from the run leaves 1 as the exit code.
  int code = 1;
  try {
    // Both output streams go to the same log file.
    code = RunUploading(false, log, log);
  } catch (const std::exception& error) {
    std::fprintf(log, "%s\n", error.what());
  }
  std::fclose(log);
  // The last report. After it, Report ignores any later call, such as a late stop-pending report.
  Report(SERVICE_STOPPED, code);
}

int RunAsService() {
  // A writable array, since SERVICE_TABLE_ENTRYW takes a non-const pointer; it holds the same text
  // as kServiceName.
  wchar_t name[] = L"PelvarUploader";
  SERVICE_TABLE_ENTRYW table[] = {{name, ServiceMain}, {nullptr, nullptr}};
  // Blocks until the service has stopped, running ServiceMain on a thread of the dispatcher.
  if (!::StartServiceCtrlDispatcherW(table)) {
    const DWORD error = ::GetLastError();
    // The process was started from a console rather than by the service manager.
    if (error == ERROR_FAILED_SERVICE_CONTROLLER_CONNECT) {
      std::fputs(
          "pelvar-cli service run: only the service manager starts this; "
          "use pelvar-cli run\n",
          stderr);
      return 2;
    }
    return Failed("cannot connect to the service manager", error);
  }
  return 0;
}

}  // namespace

int ServiceCommand(const std::vector<std::string>& arguments) {
  // With no arguments the action is empty and falls through to usage.
  const std::string action = arguments.empty() ? std::string() : arguments.front();
  // Install takes its own options, so it is checked before the single-word rule below: "start now"
  // gives usage.
  if (action == "install")
    return Install(arguments);
  if (arguments.size() == 1) {
    if (action == "uninstall")
      return Uninstall();
    if (action == "start")
      return Start();
    if (action == "stop")
      return Stop();
    if (action == "run")
      return RunAsService();
  }
  std::fputs(kUsage, stderr);
  return 2;
}

}  // namespace pelvar::cli
