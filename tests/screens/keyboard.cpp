/*
 * Drives the page from the keyboard and reads what Chromium's accessibility tree gives a screen
 * reader, all through the shared browser(). pressKeys sends each key and then drains the UI
 * thread, so whatever the keys started has run before the test looks. focusedControl turns the
 * active element's accessibility node into "role name" text. tabStops walks Tab round the page
 * with it and checks each stop's ring through the kFocusRing script and the WCAG contrast helpers.
 * expectReadableAndLegible scans the whole tree, then turns forced colours on, probes the buttons
 * and turns them off again before keeping a picture.
 */
#include "tests/screens/keyboard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "tests/screens/browser.h"

namespace orvane {
namespace {

using Json = nlohmann::json;

// Glyphs that decorate a badge or a button; the text beside them says what they mean.
const std::vector<std::string> kDecorativeGlyphs = {"✓", "✕",    "ⓘ", "🔌", "👤",      "⏻", "📡",
                                                    "⬆", "👁", "🙈", "🌐", "ℹ️", "⇄"};

// Strings come back as they are, booleans as "true" or "false", and null as "". Anything else is
// dumped as JSON, so the number 3 gives "3"; accessibleProperty compares against these texts.
std::string valueText(const Json& value) {
  if (value.is_string()) return value.get<std::string>();
  if (value.is_boolean()) return value.get<bool>() ? "true" : "false";
  if (value.is_null()) return "";
  return value.dump();
}

// A node without a role, or a role without a value, looks up null here and so yields "".
std::string roleOf(const Json& node) {
  return valueText(node.value("role", Json::object())["value"]);
}
std::string nameOf(const Json& node) {
  return valueText(node.value("name", Json::object())["value"]);
}

// The relative luminance of one sRGB channel (0 to 255), as WCAG defines it.
double linear(double channel) {
  double c = channel / 255.0;
  // Channel 0 gives 0 and channel 255 gives 1.0, with a straight segment near black and the 2.4
  // power curve above it.
  return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

// Reads "rgb(r, g, b)" or the first three channels of "rgba(...)", ignoring alpha. Any other text
// records a failure but still returns a luminance from whatever channels were read, with 0 for the
// rest.
double luminance(const std::string& css) {
  double r = 0, g = 0, b = 0;
  if (std::sscanf(css.c_str(), "rgb(%lf, %lf, %lf)", &r, &g, &b) != 3 &&
      std::sscanf(css.c_str(), "rgba(%lf, %lf, %lf", &r, &g, &b) != 3) {
    ADD_FAILURE() << "not a colour: " << css;
  }
  // The weights add up to 1, so rgb(255, 255, 255) gives 1.0 and black gives 0.
  return 0.2126 * linear(r) + 0.7152 * linear(g) + 0.0722 * linear(b);
}

// The ring of the control that has the keyboard, and the page's colours just inside and
// just outside it (what is drawn there, found from the elements under those points).
const char* kFocusRing = R"JS((function () {
  var e = document.activeElement, s = getComputedStyle(e), r = e.getBoundingClientRect();
  var offset = parseFloat(s.outlineOffset) || 0, width = parseFloat(s.outlineWidth) || 0;
  function groundAt(x, y) {
    var under = document.elementsFromPoint(x, y);
    for (var i = 0; i < under.length; i++) {
      if (under[i] === e) continue;
      var b = getComputedStyle(under[i]).backgroundColor;
      if (b !== 'rgba(0, 0, 0, 0)') return b;
    }
    return 'rgb(255, 255, 255)';
  }
  var y = r.top + r.height / 2, leftSide = r.left > offset + width + 2;
  var inside = leftSide ? r.left - offset + 0.5 : r.right + offset - 0.5;
  var outside = leftSide ? r.left - offset - width - 1 : r.right + offset + width + 1;
  return {style: s.outlineStyle, width: width, colour: s.outlineColor,
          inside: groundAt(inside, y), outside: groundAt(outside, y)};
})())JS";

// Needs a solid outline at least 2px wide whose colour contrasts 3:1 with the page both just
// inside and just outside the ring. The script samples the left edge unless the element sits too
// near the viewport's left, in which case it samples the right edge. A point with nothing opaque
// under it counts as white.
void expectVisibleFocusRing(const std::string& control) {
  SCOPED_TRACE("the focus ring of " + control);
  Result<Json> ring = browser().evaluate(kFocusRing);
  // An ASSERT here ends only this helper, so tabStops still records the stop.
  ASSERT_FALSE(ring.err) << ring.err.text();
  EXPECT_EQ(ring.value.value("style", ""), "solid");
  EXPECT_GE(ring.value.value("width", 0.0), 2.0);
  std::string colour = ring.value.value("colour", "");
  for (const char* side : {"inside", "outside"}) {
    std::string ground = ring.value.value(side, "");
    EXPECT_GE(contrastRatio(colour, ground), 3.0) << side << ": " << colour << " on " << ground;
  }
}

}  // namespace

// "Shift+" is the only prefix recognised, and its 6 characters are cut off, so "Shift+Tab" sends
// "Tab" with shift. "Space" becomes a literal space, and every other name is sent as written. A
// failed key stops the rest and skips the drain.
void pressKeys(const std::vector<std::string>& keys) {
  for (const std::string& key : keys) {
    bool shift = key.starts_with("Shift+");
    std::string name = shift ? key.substr(6) : key;
    if (name == "Space") name = " ";
    Error pressed = browser().pressKey(name, shift);
    ASSERT_FALSE(pressed) << key << ": " << pressed.text();
  }
  drainUIThread();  // what the keys called runs on the UI thread
}

// Waits until something other than the body is active, because the autofocus may land after the
// page has loaded. If the wait times out, the expectation fails and focusedControl returns "".
std::string initialFocus() {
  EXPECT_TRUE(
      browser().waitInPage("document.activeElement&&document.activeElement!==document.body"))
      << "nothing has the keyboard";
  return focusedControl();
}

// A node that cannot be read fails the test, but node.value is still returned and the caller goes
// on with it.
Json accessibleNodeOf(const std::string& expression) {
  Result<Json> node = browser().accessibleNode(expression);
  EXPECT_FALSE(node.err) << node.err.text();
  return node.value;
}

// The first property with that name wins. An absent property, or a node without "properties",
// gives "", so a missing "invalid" reads "" rather than "false".
std::string accessibleProperty(const Json& node, const std::string& property) {
  for (const Json& p : node.value("properties", Json::array())) {
    if (p.value("name", "") == property)
      return valueText(p.value("value", Json::object())["value"]);
  }
  return "";
}

std::string accessibleDescription(const Json& node) {
  return valueText(node.value("description", Json::object())["value"]);
}

std::string focusedControl() {
  if (browser().evaluate("!document.activeElement||document.activeElement===document.body").value ==
      true) {
    return "";
  }
  Json node = accessibleNodeOf("document.activeElement");
  // The role and the name are joined by one space even when the name is empty.
  return roleOf(node) + " " + nameOf(node);
}

// At most 20 stops are collected. A page with more stops is cut there, and the keyboard is then
// left on a control.
std::vector<std::string> tabStops() {
  // Out of the page's controls first: from there Tab starts again at the top.
  for (int i = 0; i < 20 && !focusedControl().empty(); ++i) pressKeys({"Tab"});
  std::vector<std::string> stops;
  for (int i = 0; i < 20; ++i) {
    pressKeys({"Tab"});
    std::string stop = focusedControl();
    // The Tab that leaves the page's controls ends the round, and it leaves the keyboard outside
    // them.
    if (stop.empty()) break;
    expectVisibleFocusRing(stop);
    stops.push_back(stop);
  }
  return stops;
}

double contrastRatio(const std::string& first, const std::string& second) {
  double a = luminance(first), b = luminance(second);
  // 0.05 is added to both sides and the lighter one is divided by the darker, so argument order
  // does not matter. White on black gives 1.05 / 0.05 = 21, and equal colours give 1.
  return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

void expectReadableAndLegible(const std::string& name) {
  SCOPED_TRACE("read and seen: " + name);
  Result<Json> tree = browser().accessibilityTree();
  ASSERT_FALSE(tree.err) << tree.err.text();
  for (const Json& node : tree.value) {
    if (node.value("ignored", false)) continue;
    const std::string role = roleOf(node), shown = nameOf(node);
    // Only focusable nodes must have a role and a name; the document root is exempt.
    if (accessibleProperty(node, "focusable") == "true" && role != "RootWebArea") {
      EXPECT_TRUE(role != "generic" && role != "none" && !role.empty()) << "no role: " << shown;
      EXPECT_FALSE(shown.empty()) << "a " << role << " without a name";
    }
    if (role == "StaticText") {
      std::string trimmed = shown;
      // Only spaces are trimmed, so " ✓ " matches the glyph. An all-space name becomes "", which
      // is in no list.
      trimmed.erase(0, trimmed.find_first_not_of(' '));
      trimmed.erase(trimmed.find_last_not_of(' ') + 1);
      EXPECT_TRUE(std::find(kDecorativeGlyphs.begin(), kDecorativeGlyphs.end(), trimmed) ==
                  kDecorativeGlyphs.end())
          << "a screen reader reads out \"" << shown << "\"";
    }
  }

  // In a contrast theme every button keeps its edge; links are drawn in the link colour.
  ASSERT_FALSE(browser().emulateForcedColors(true));
  // LinkText is resolved by styling a throwaway span. The script lists the text of every visible
  // button that fails: a "link" button whose colour differs from LinkText, or any other button
  // with no top border or one thinner than 1px.
  Json bare = browser()
                  .evaluate(R"JS((function () {
    var probe = document.createElement('span');
    probe.style.color = 'LinkText';
    document.body.append(probe);
    var linkColour = getComputedStyle(probe).color;
    probe.remove();
    return [...document.querySelectorAll('button')].filter(function (b) {
      var s = getComputedStyle(b);
      if (b.getClientRects().length === 0) return false;
      if (b.classList.contains('link')) return s.color !== linkColour;
      return s.borderTopStyle === 'none' || parseFloat(s.borderTopWidth) < 1;
    }).map(function (b) { return b.textContent.trim(); });
  })())JS")
                  .value;
  EXPECT_EQ(bare, Json::array()) << "buttons without an edge in a contrast theme";
  // The check on bare is an EXPECT, so the emulation is switched off even when some button failed.
  EXPECT_FALSE(browser().emulateForcedColors(false));
  keepForcedColorsScreenshot(name);
}

}  // namespace orvane
