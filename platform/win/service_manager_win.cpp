// The service manager asked through advapi32: OpenSCManagerW, OpenServiceW and
// QueryServiceStatusEx, each with the one right it needs.
#include <windows.h>

#include <cstdint>
#include <mutex>
#include <utility>

#include "base/format.h"
#include "platform/service_manager.h"
#include "platform/win/handle.h"
#include "platform/win/system_error.h"

namespace orvane {
namespace {

// A service manager or service handle, closed on every path.
class ServiceHandle {
 public:
  explicit ServiceHandle(SC_HANDLE h = nullptr) : h_(h) {}
  ServiceHandle(const ServiceHandle&) = delete;
  ServiceHandle& operator=(const ServiceHandle&) = delete;
  ~ServiceHandle() { reset(); }
  void reset(SC_HANDLE h = nullptr) {
    if (h_ != nullptr) CloseServiceHandle(h_);
    h_ = h;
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

// The connection to the service manager is kept between queries: opening it costs the
// manager a new client each time (under Wine several milliseconds of processor time per
// status pass, where the query itself costs a fraction). The service itself is opened anew
// for each query, since it may be removed and installed again meanwhile.
class WinServiceManager final : public ServiceManager {
 public:
  ServiceQuery queryService(const std::string& name) override {
    std::lock_guard lock(mu_);
    const bool kept = static_cast<bool>(manager_);
    ServiceQuery answer = queryWithManager(name);
    if (answer.answer == ServiceAnswer::kCannotAsk && kept) {
      // A kept connection may have gone stale (the manager restarted): once more on a new one.
      manager_.reset();
      answer = queryWithManager(name);
    }
    return answer;
  }

 private:
  ServiceQuery queryWithManager(const std::string& name) {
    if (!manager_) {
      // Do not ask for more than these rights (connect; query the status): a standard user
      // holds no more, and a wider request would fail for them where the query succeeds.
      manager_.reset(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT));
      if (!manager_) return cannotAsk(GetLastError());
    }
    ServiceHandle service(OpenServiceW(manager_.get(), wide(name).c_str(), SERVICE_QUERY_STATUS));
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

  std::mutex mu_;
  ServiceHandle manager_;  // guarded by mu_
};

}  // namespace

ServiceManager& platformServiceManager() {
  static WinServiceManager instance;
  return instance;
}

}  // namespace orvane
