#pragma once
// Reading back what the code under test logged. The log facility is set up
// once per process, in a temporary folder that lasts as long as the process;
// the program log is read back decoded.
#include <cstdint>
#include <string>
#include <vector>

namespace tolva::testing {

// Sets the log facility up (once per process).
void capture_logs();

// The decoded records of today's program log written so far, in order, each as
// "[<time> <LEVEL> <target>] <message>".
std::vector<std::string> program_log();

// The messages of the records of `level` and `target`, in order.
std::vector<std::string> log_messages(const std::string& level, const std::string& target);

struct LogRecord {
  std::string level;   // "INFO", "DEBUG", ...
  std::string target;  // "sdk_core::tolva::models::utils", "client", ...
  std::string message;
  bool operator==(const LogRecord&) const = default;
};

// The records written after the capture was made, or after its last take().
class LogCapture {
 public:
  LogCapture();
  std::vector<LogRecord> take();
  // The messages of those records whose target is `target`.
  std::vector<std::string> take_messages(const std::string& target);

 private:
  std::uintmax_t offset_ = 0;
};

}  // namespace tolva::testing
