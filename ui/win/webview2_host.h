#pragma once
// The host window component on Windows: one top-level window holding a WebView2 control.
#include <chrono>
#include <memory>
#include <string>

#include "ui/host_window.h"

namespace orvane {

// How long the start waits for each answer of the runtime (the environment, the control,
// the registration of a binding) before the window counts as unavailable. Measured on
// the program's clock.
inline constexpr std::chrono::seconds kWebView2StartLimit{30};

// A component that takes WebView2Loader.dll from `loaderDirectory` when one lies there and
// otherwise the installed runtime. The program's own looks beside the executable.
std::unique_ptr<HostWindow> makeWebView2Host(std::string loaderDirectory);

}  // namespace orvane
