#pragma once
// Host internals that tests reach directly.
#include <chrono>
#include <functional>

#include "ui/host_window.h"

namespace orvane {

// False when a binding cannot be registered.
bool uiBindAll(HostWindow& host);
void uiSubclassWndProc();

// Lets a test start the UI thread again with another component: waits until every
// dialog has been released, calls `endLoop` to make the component's loop return once
// it has run what is queued, and waits for the UI thread to end.
void uiResetForTests(const std::function<void()>& endLoop);

// How long a dialog whose page has not reported its load waits before its window shows all
// the same (kShowWithoutLoadLimit); zero: it waits for the page alone. For the tests of the
// host's logic, whose fake component loads no page unless told.
void uiSetShowWithoutLoadLimit(std::chrono::milliseconds limit);

}  // namespace orvane
