#pragma once
// A person at the keyboard alone, and what a screen reader is given: the page tests use a
// screen with these as well as with the mouse.
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace orvane {

// Presses the keys one after the other: "Tab", "Shift+Tab", "Enter", "Space", "Escape",
// "ArrowDown", "ArrowUp", "Home", "End". Fails the test when a key does not reach the page.
void pressKeys(const std::vector<std::string>& keys);

// The control that has the keyboard as a screen reader announces it, role then name
// ("button OK", "textbox E-mail", "radio Fábrica Norte, online"); empty when the keyboard
// is on no control.
std::string focusedControl();

// The control that a page gives the keyboard as it shows: the browser moves the focus to an
// autofocus control at its next frame, which may come after the page has loaded.
std::string initialFocus();

// What a screen reader is given for the element that `expression` yields, as Chromium's
// accessibility tree has it; and one of its properties ("checked", "pressed", "invalid",
// "live", "focusable"), or its description, as text ("" when it has none).
nlohmann::json accessibleNodeOf(const std::string& expression);
std::string accessibleProperty(const nlohmann::json& node, const std::string& property);
std::string accessibleDescription(const nlohmann::json& node);

// Tabs once round the page, from the top: every control Tab stops at, in order, as
// focusedControl() gives it. Each must show a focus ring of at least 3:1 against what lies
// on both sides of it. The keyboard is left outside the page's controls.
std::vector<std::string> tabStops();

// WCAG's contrast ratio of two CSS colours ("rgb(221, 110, 18)").
double contrastRatio(const std::string& first, const std::string& second);

// The page as a screen reader and a contrast theme give it: every control has a role and
// a name, no decorative glyph (✓ ✕ ⓘ 🔌 👤 ⏻ 📡 ⬆ 👁 🙈 🌐 ℹ️ ⇄) is read out, and with
// Windows' contrast themes on every button keeps a visible edge (or is a link in the link colour).
// Keeps a picture in the contrast theme under `name`.
void expectReadableAndLegible(const std::string& name);

}  // namespace orvane
