#pragma once
// Update flow internals that tests reset between cases.

namespace orvane {

// Forgets the version last offered and an update that ended the program (which, in a
// test, goes on running): the state of a fresh start.
void resetUpdateFlowForTests();

}  // namespace orvane
