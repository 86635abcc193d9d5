/*
 * Declares the accessors for the screens' page files, each returning one file's contents as a
 * string_view. The screens pass the HTML and JS to pageTemplate or pagePart, and the CSS to uiPage
 * alongside the body they build.
 */
#pragma once
// The screens' page files, built into the program (see screens/CMakeLists.txt).
#include <string_view>

namespace orvane {

std::string_view messageHTML();
std::string_view messageCSS();
std::string_view confirmHTML();
std::string_view confirmCSS();
std::string_view loginHTML();
std::string_view loginCSS();
std::string_view loginJS();
std::string_view pickerHTML();
std::string_view pickerCSS();
std::string_view pickerJS();
std::string_view emptyAccountHTML();
std::string_view emptyAccountCSS();
std::string_view progressHTML();
std::string_view progressCSS();
std::string_view progressJS();
std::string_view successHTML();
std::string_view successCSS();
std::string_view failureHTML();
std::string_view failureCSS();
std::string_view aboutHTML();
std::string_view aboutCSS();
std::string_view updatePromptHTML();
std::string_view updatePromptCSS();
std::string_view updatePromptJS();
std::string_view trayPanelHTML();
std::string_view trayPanelCSS();

}  // namespace orvane
