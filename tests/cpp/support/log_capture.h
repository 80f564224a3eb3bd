#pragma once
// The process-wide log facility, set up once for a test process in a folder
// that lasts as long as the process, and its program log read back.
#include <string>
#include <vector>

namespace tolva::testing {

// Sets the log facility up (once per process).
void capture_logs();

// The decoded records of the program log written so far, in order, each as
// "[<time> <LEVEL> <target>] <message>".
std::vector<std::string> program_log();

// The messages of the records of `level` and `target`, in order.
std::vector<std::string> log_messages(const std::string& level, const std::string& target);

}  // namespace tolva::testing
