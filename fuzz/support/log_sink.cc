// The log facility of the fuzz targets: every record up to DEBUG is formatted
// and handed here, as in a session with logging set up, and then dropped, so
// that the log texts of fuzzed input are built without writing files. The
// records of one input are kept for the target's checks (log_sink.h).
//
// The incoming-message handler logs an exception that escaped the handling
// of one text and goes on; here that record ends the run as a crash.
#include <string>
#include <string_view>
#include <vector>

#include "logging/log.h"
#include "support/log_sink.h"
#include "support/fuzz_check.h"

namespace tolva::fuzz_log {
namespace {
bool g_fuzz_log_keep = false;
std::vector<std::string> g_fuzz_log_records;
}  // namespace
void keep(bool on) { g_fuzz_log_keep = on; }
const std::vector<std::string>& records() { return g_fuzz_log_records; }
void clear() { g_fuzz_log_records.clear(); }
}  // namespace tolva::fuzz_log

namespace tolva::log {

bool enabled(Level level) noexcept { return level <= Level::Debug; }

void write(Level level, std::string_view target, std::string_view message) {
  if (fuzz_log::g_fuzz_log_keep) fuzz_log::g_fuzz_log_records.emplace_back(message);
  FUZZ_CHECK(message.rfind("Could not handle an incoming message (", 0) != 0,
             "an exception escaped the handling of a text");
}

void setup_logging() {}

// Nothing is written, so there is nothing to hold.
HeldLines::HeldLines() = default;
HeldLines::~HeldLines() = default;
void HeldLines::write_now() {}

}  // namespace tolva::log
