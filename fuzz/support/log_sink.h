#pragma once
// The records the fuzz build's log facility received since the last clear(),
// while keeping is on (it is off at the start).
#include <string>
#include <vector>

namespace tolva::fuzz_log {

void keep(bool on);
const std::vector<std::string>& records();
void clear();

}  // namespace tolva::fuzz_log
