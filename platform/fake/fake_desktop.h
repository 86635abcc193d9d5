#pragma once
// A desktop launcher for tests: records what would have been started, starts nothing.
#include <mutex>
#include <string>
#include <vector>

#include "platform/desktop.h"

namespace orvane {

class FakeDesktopLauncher final : public DesktopLauncher {
 public:
  struct Started {
    std::string program;
    std::vector<std::string> args;
    std::string input;  // runWithInput only
    bool waited = false;
  };

  Error start(const std::string& program, const std::vector<std::string>& args) override {
    std::lock_guard lock(mu_);
    started_.push_back({program, args, "", false});
    return {};
  }
  Error runWithInput(const std::string& program, const std::vector<std::string>& args,
                     std::string_view input) override {
    std::lock_guard lock(mu_);
    started_.push_back({program, args, std::string(input), true});
    return {};
  }
  std::vector<Started> started() const {
    std::lock_guard lock(mu_);
    return started_;
  }

 private:
  mutable std::mutex mu_;
  std::vector<Started> started_;
};

}  // namespace orvane
