#include "platform/service_manager.h"

namespace orvane {
namespace {

// There is no Windows service manager here: every question counts as one that could not be
// asked, which the callers read as "no tunnel service".
class PosixServiceManager final : public ServiceManager {
 public:
  ServiceQuery queryService(const std::string&) override {
    return {ServiceAnswer::kCannotAsk,
            Error::make("não há gerenciador de serviços do Windows neste sistema")};
  }
};

}  // namespace

ServiceManager& platformServiceManager() {
  static PosixServiceManager instance;
  return instance;
}

}  // namespace orvane
