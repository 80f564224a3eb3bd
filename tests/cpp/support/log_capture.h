#pragma once
// Reading back what the code under test logged. The first LogCapture in a
// process sets logging up in a temporary folder (the log facility is set up
// once per process); each capture then sees the records of program.log
// written after it was made, or after its last take().
#include <cstdint>
#include <string>
#include <vector>

namespace tolva::testing {

struct LogRecord {
  std::string level;   // "INFO", "DEBUG", ...
  std::string target;  // "sdk_core::tolva::models::utils", "client", ...
  std::string message;
  bool operator==(const LogRecord&) const = default;
};

class LogCapture {
 public:
  LogCapture();
  // The records written since the capture was made or last taken from.
  std::vector<LogRecord> take();
  // The messages of those records whose target is `target`.
  std::vector<std::string> take_messages(const std::string& target);

 private:
  std::uintmax_t offset_ = 0;
};

}  // namespace tolva::testing
