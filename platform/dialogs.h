#pragma once
// The native dialog facility: the system's own message, question, entry, password and list
// dialogs, used where no page can be shown (no WebView2). Each call blocks the calling task
// until the user has answered; closing a dialog counts as cancelling it.
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace orvane {

enum class DialogKind {
  kInformation,  // information icon
  kError,        // error icon
  kPlain,        // no icon
};

class NativeDialogs {
 public:
  virtual ~NativeDialogs() = default;
  // A message box with one "OK" button; Enter and Escape close it.
  virtual void message(DialogKind kind, const std::string& title, const std::string& text) = 0;
  // A question with two buttons of our own labels; true only when `okLabel` was pressed
  // (false for the cancel button, Escape, closing, and any failure of the dialog). The
  // cancel button is the default one: every question asks before ending the connection.
  virtual bool question(const std::string& title, const std::string& text,
                        const std::string& okLabel, const std::string& cancelLabel) = 0;
  // A one-line entry with `prompt` above it, which names it for a screen reader, and the
  // buttons "OK" (Enter) and "Cancelar" (Escape); nullopt when cancelled or closed.
  virtual std::optional<std::string> entry(const std::string& title, const std::string& prompt) = 0;
  // Like entry, with hidden input and the facility's own prompt "Senha:".
  virtual std::optional<std::string> password(const std::string& title) = 0;
  // One row per entry of `rows` under `text`, buttons "OK" and "Cancelar"; the index of the
  // chosen row, nullopt when cancelled, closed or no row was chosen.
  virtual std::optional<std::size_t> list(const std::string& title, const std::string& text,
                                          const std::vector<std::string>& rows) = 0;
};

// Dialogs nobody answers: every question, entry and list counts as cancelled; a message
// goes wherever the subclass sends it.
class CancellingDialogs : public NativeDialogs {
 public:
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

NativeDialogs& nativeDialogs();
void replaceNativeDialogs(NativeDialogs* replacement);  // tests; nullptr restores
NativeDialogs& platformNativeDialogs();                 // defined per platform

}  // namespace orvane
