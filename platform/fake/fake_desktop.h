#pragma once
// A desktop launcher for tests: records what would have been started, starts nothing. A
// program named in `hangs` never ends: the wait for it passes its whole limit on the clock.
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/desktop.h"

namespace orvane {

class FakeDesktopLauncher final : public DesktopLauncher {
 public:
  struct Started {
    std::string program;
    std::vector<std::string> args;
    std::string input;  // runWithInput only
    bool waited = false;
    bool ended = true;                   // runWithInput only: false when the wait reached its limit
    std::chrono::milliseconds limit{0};  // runWithInput only
  };

  Error start(const std::string& program, const std::vector<std::string>& args) override {
    std::lock_guard lock(mu_);
    started_.push_back({program, args, "", false});
    return {};
  }
  Error runWithInput(const std::string& program, const std::vector<std::string>& args,
                     std::string_view input, std::chrono::milliseconds limit) override {
    bool hung = false;
    {
      std::lock_guard lock(mu_);
      hung = hangs.count(lastPart(program)) > 0;
      started_.push_back({program, args, std::string(input), true, !hung, limit});
    }
    if (!hung) return {};
    sleepFor(limit);
    return errStillRunning;
  }
  std::vector<Started> started() const {
    std::lock_guard lock(mu_);
    return started_;
  }

  std::set<std::string> hangs;  // file names, e.g. "clip.exe"; set before use

 private:
  static std::string lastPart(const std::string& path) {
    return path.substr(path.find_last_of("\\/") + 1);
  }
  mutable std::mutex mu_;
  std::vector<Started> started_;
};

}  // namespace orvane
