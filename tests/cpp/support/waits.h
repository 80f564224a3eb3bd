#pragma once
// How long a test waits for something that is due to happen (a frame, a reply,
// an event). Generous on purpose: in a parallel, sanitized run on a busy
// machine things take many times longer than alone, and a passing test never
// waits this long. Checks that something does NOT happen use short waits of
// their own.
#include <chrono>

namespace tolva::testing {

inline constexpr std::chrono::milliseconds kDueWithin{20'000};

}  // namespace tolva::testing
