#pragma once
// The process-wide log facility: records with a level, a target and a message.
// Nothing is written until setup_logging() has succeeded once in this process;
// TRACE records are never written and cost only the level test.
#include <fmt/format.h>

#include <string_view>

namespace tolva::log {

enum class Level { Error = 1, Warn = 2, Info = 3, Debug = 4, Trace = 5 };

// Targets whose records are routed to files of their own.
inline constexpr std::string_view kClient = "client";
inline constexpr std::string_view kNotify = "notify";

bool enabled(Level level) noexcept;
void write(Level level, std::string_view target, std::string_view message);

// While one is alive on a thread, the lines that thread writes are held and
// written when the outermost one ends: one write per file for a burst of
// lines instead of one per line (a thread handling a burst of incoming
// messages). Lines of other threads are not held. A thread holds at most a
// few hundred KiB; past that its lines for a file are written at once.
class HeldLines {
 public:
  HeldLines();
  ~HeldLines();
  // Writes the lines the calling thread holds so far, now; the hold goes on.
  // Does nothing on a thread that holds nothing.
  static void write_now();
  HeldLines(const HeldLines&) = delete;
  HeldLines& operator=(const HeldLines&) = delete;
};

// Creates ./log and installs the three daily outputs (program, client, notify).
// Runs once per process; later calls change nothing. Never fails towards the
// caller: when ./log cannot be made nothing is logged.
void setup_logging();

}  // namespace tolva::log

#define TOLVA_LOG(level, target, ...)                                                     \
  do {                                                                                    \
    if (::tolva::log::enabled(::tolva::log::Level::level))                                \
      ::tolva::log::write(::tolva::log::Level::level, (target), ::fmt::format(__VA_ARGS__)); \
  } while (0)
#define LOG_ERROR(target, ...) TOLVA_LOG(Error, target, __VA_ARGS__)
#define LOG_WARN(target, ...) TOLVA_LOG(Warn, target, __VA_ARGS__)
#define LOG_INFO(target, ...) TOLVA_LOG(Info, target, __VA_ARGS__)
#define LOG_DEBUG(target, ...) TOLVA_LOG(Debug, target, __VA_ARGS__)
#define LOG_TRACE(target, ...) TOLVA_LOG(Trace, target, __VA_ARGS__)
