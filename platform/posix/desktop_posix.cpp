// The Linux variant starts no desktop programs: the Windows tools that the core names
// (rundll32, Notepad, clip) do not exist here, and the tests use a fake launcher.
#include "platform/desktop.h"

namespace orvane {
namespace {

Error notOnThisSystem(const std::string& program) {
  return Error::make(program + ": programa do Windows indisponível neste sistema");
}

class NoDesktopLauncher final : public DesktopLauncher {
 public:
  Error start(const std::string& program, const std::vector<std::string>&) override {
    return notOnThisSystem(program);
  }
  Error runWithInput(const std::string& program, const std::vector<std::string>&, std::string_view,
                     std::chrono::milliseconds) override {
    return notOnThisSystem(program);
  }
};

}  // namespace

DesktopLauncher& platformDesktopLauncher() {
  static NoDesktopLauncher instance;
  return instance;
}

}  // namespace orvane
