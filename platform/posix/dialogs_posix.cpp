// The Linux variant has no native dialogs: its pages always run in Chromium, so the
// fallbacks are reached only when that browser is missing. Messages then go to standard
// error, and every question, entry and list answers as if the user had cancelled.
#include <cstdio>

#include "platform/dialogs.h"

namespace orvane {
namespace {

class NoNativeDialogs final : public NativeDialogs {
 public:
  void message(DialogKind, const std::string& title, const std::string& text) override {
    std::fprintf(stderr, "[%s]\n%s\n", title.c_str(), text.c_str());
  }
  bool question(const std::string&, const std::string&, const std::string&,
                const std::string&) override {
    return false;
  }
  std::optional<std::string> entry(const std::string&, const std::string&) override {
    return std::nullopt;
  }
  std::optional<std::string> password(const std::string&) override { return std::nullopt; }
  std::optional<std::size_t> list(const std::string&, const std::string&,
                                  const std::vector<std::string>&) override {
    return std::nullopt;
  }
};

}  // namespace

NativeDialogs& platformNativeDialogs() {
  static NoNativeDialogs instance;
  return instance;
}

}  // namespace orvane
