// The log facility of the fuzz targets: every record up to DEBUG is formatted
// and handed here, as in a session with logging set up, and then dropped, so
// that the log texts of fuzzed input are built without writing files.
//
// The incoming-message handler logs an exception that escaped the handling
// of one text and goes on; here that record ends the run as a crash.
#include <atomic>
#include <cstddef>
#include <string_view>

#include "logging/log.h"
#include "support/fuzz_check.h"

namespace tolva::log {

namespace {
std::atomic<std::size_t> g_fuzz_log_bytes{0};
}

bool enabled(Level level) noexcept { return level <= Level::Debug; }

void write(Level level, std::string_view target, std::string_view message) {
  g_fuzz_log_bytes.fetch_add(target.size() + message.size(), std::memory_order_relaxed);
  FUZZ_CHECK(message.rfind("Could not handle an incoming message (", 0) != 0,
             "an exception escaped the handling of a text");
}

void setup_logging() {}

}  // namespace tolva::log
