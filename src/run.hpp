#pragma once
// The start-up routine: builder, setup hook, context thread, run.

namespace korvane {

// Returns only if the platform's run operation reports success, which it never does while the
// application runs; every start-up failure is a fatal stop.
void run();

}  // namespace korvane
