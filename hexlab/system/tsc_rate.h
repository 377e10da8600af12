// How fast the time-stamp counter runs, against the system's own clock.
#pragma once

// Ticks per second over a short stretch of the steady clock (about 50 ms),
// so that tick counts can be given as time.
double tsc_ticks_per_second();
