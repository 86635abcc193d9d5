#pragma once
// The page kit every screen builds on: the page skeleton with the base stylesheet, and
// the ways native values go into a page:
//   1. fixed text and program constants: written into the markup directly;
//   2. short outside values between fixed tags: htmlEscape;
//   3. other outside texts: an empty element filled by fillScript (textContent);
//   4. values a page script needs: a bare token replaced by its uiJS literal;
//   5. the logo: the "__LOGO__" image source, replaced by the dialog host.
// Forms 1, 2 and 4 put their values in place of tokens ("__SITE__") of a page file with
// fillTokens, in one pass over the file, so that no outside text is ever searched for a
// token.
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ui/ui.h"

namespace orvane {

// The whole document: head, base stylesheet, `css`, then `body`. Nothing is escaped.
std::string uiPage(std::string_view css, std::string_view body);

// The base stylesheet (screens/base.css).
std::string_view baseCSS();
// The keys every page shares (screens/keys.js): Escape presses the page's cancelling
// control.
std::string_view keysJS();

// "&", "<", ">" and both quotation marks as character references.
std::string htmlEscape(std::string_view text);

// One script element assigning each text to the textContent of the element with that id.
struct uiFill {
  std::string id;
  std::string text;
};
std::string fillScript(const std::vector<uiFill>& fills);

// A token of a page file and what takes its place: a constant, an htmlEscape result or a
// uiJS literal, chosen by the screen.
struct uiToken {
  std::string_view token;
  std::string value;
};
// `pageTemplate` with every occurrence of each token replaced by its value. One pass over
// the template: a value is never searched for tokens, so a router named "__SITE__" stays a
// name. Other text, "__LOGO__" among it, is kept as it is.
std::string fillTokens(std::string_view pageTemplate, const std::vector<uiToken>& tokens);

// A page file holds the screen's markup and, in <template data-part="name"> elements,
// the pieces a screen puts together by state (a row, a button). pageMarkup is the file
// without those pieces; pagePart the inside of one (empty when the file has no such part).
std::string pageMarkup(std::string_view file);
std::string pagePart(std::string_view file, std::string_view name);
// The body template of a screen: the page file's markup, then its script (if any) and the
// shared keys script, each in a script element.
std::string pageTemplate(std::string_view html, std::string_view js = {});

// A screen's result slot, shared by the screen, its handlers and their workers, so that it
// outlives the window and any late worker. The first answer given while the dialog is open
// is kept and closes the dialog; an answer after the dialog has ended changes nothing.
template <class T>
class uiResult {
 public:
  explicit uiResult(T initial) : value_(std::move(initial)) {}

  void answer(const uiHandle& h, T value) {
    {
      std::lock_guard lock(mu_);
      if (answered_ || h.Done()->isSet()) return;
      answered_ = true;
      value_ = std::move(value);
    }
    h.Close();
  }
  T get() const {
    std::lock_guard lock(mu_);
    return value_;
  }

 private:
  mutable std::mutex mu_;
  bool answered_ = false;
  T value_;
};

template <class T>
std::shared_ptr<uiResult<T>> makeResult(T initial) {
  return std::make_shared<uiResult<T>>(std::move(initial));
}

}  // namespace orvane
