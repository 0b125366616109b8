/*
 * Passes both calls to the steady clock, which setting the date never moves.
 */
#include "platform/clock.h"

#include <thread>

namespace kestra {

SystemClock::time_point SystemClock::now() { return std::chrono::steady_clock::now(); }

void SystemClock::sleep_until(time_point when) { std::this_thread::sleep_until(when); }

}  // namespace kestra
