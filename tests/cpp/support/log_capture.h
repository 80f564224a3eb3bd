#pragma once
// Reading back what the code under test logged. The log facility is set up
// once per process, in a temporary folder that lasts as long as the process;
// the program log is read back decoded. The facility is process-wide: the
// readers below see only the records written since the current test started,
// never those of earlier tests in the same process, and only whole records.
// Records are written to the file as they are made (nothing is buffered), so a
// record made before a reader is called is always seen.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tolva::testing {

// Sets the log facility up (once per process).
void capture_logs();

// The decoded records of today's program log written since the current test
// started, in order, each as "[<time> <LEVEL> <target>] <message>".
std::vector<std::string> program_log();

// The messages of those records of `level` and `target`, in order.
std::vector<std::string> log_messages(std::string_view level, std::string_view target);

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
  std::vector<std::string> take_messages(std::string_view target);

 private:
  std::string path_;
  std::uintmax_t offset_ = 0;
};

}  // namespace tolva::testing
