// The service manager asked through advapi32: OpenSCManagerW, OpenServiceW and
// QueryServiceStatusEx, each with the one right it needs.
#include <windows.h>

#include <cstdint>

#include "base/format.h"
#include "platform/service_manager.h"
#include "platform/win/handle.h"
#include "platform/win/system_error.h"

namespace orvane {
namespace {

// A service manager or service handle, closed on every path.
class ServiceHandle {
 public:
  explicit ServiceHandle(SC_HANDLE h) : h_(h) {}
  ServiceHandle(const ServiceHandle&) = delete;
  ServiceHandle& operator=(const ServiceHandle&) = delete;
  ~ServiceHandle() {
    if (h_ != nullptr) CloseServiceHandle(h_);
  }
  SC_HANDLE get() const { return h_; }
  explicit operator bool() const { return h_ != nullptr; }

 private:
  SC_HANDLE h_;
};

ServiceQuery cannotAsk(DWORD code) {
  return {ServiceAnswer::kCannotAsk,
          Error::make(format("%s (%d)", systemErrorText(code), static_cast<std::int64_t>(code)))};
}

class WinServiceManager final : public ServiceManager {
 public:
  ServiceQuery queryService(const std::string& name) override {
    // Do not ask for more than these rights (connect; query the status): a standard user
    // holds no more, and a wider request would fail for them where the query succeeds.
    ServiceHandle manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT));
    if (!manager) return cannotAsk(GetLastError());
    ServiceHandle service(OpenServiceW(manager.get(), wide(name).c_str(), SERVICE_QUERY_STATUS));
    if (!service) {
      const DWORD code = GetLastError();
      if (code == ERROR_SERVICE_DOES_NOT_EXIST) return {ServiceAnswer::kNoSuchService, {}};
      return cannotAsk(code);
    }
    SERVICE_STATUS_PROCESS status{};
    DWORD needed = 0;
    if (!QueryServiceStatusEx(service.get(), SC_STATUS_PROCESS_INFO,
                              reinterpret_cast<BYTE*>(&status), sizeof status, &needed)) {
      return cannotAsk(GetLastError());
    }
    if (status.dwCurrentState == SERVICE_RUNNING) return {ServiceAnswer::kRunning, {}};
    return {ServiceAnswer::kNotRunning, {}};
  }
};

}  // namespace

ServiceManager& platformServiceManager() {
  static WinServiceManager instance;
  return instance;
}

}  // namespace orvane
