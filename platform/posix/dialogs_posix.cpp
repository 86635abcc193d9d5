// The Linux variant has no native dialogs: its pages always run in Chromium, so the
// fallbacks are reached only when that browser is missing. Messages then go to standard
// error, and every question, entry and list answers as if the user had cancelled.
#include <cstdio>

#include "platform/dialogs.h"

namespace orvane {
namespace {

class NoNativeDialogs final : public CancellingDialogs {
 public:
  void message(DialogKind, const std::string& title, const std::string& text) override {
    std::fprintf(stderr, "[%s]\n%s\n", title.c_str(), text.c_str());
  }
};

}  // namespace

NativeDialogs& platformNativeDialogs() {
  static NoNativeDialogs instance;
  return instance;
}

}  // namespace orvane
