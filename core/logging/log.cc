#include "logging/log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <spdlog/details/log_msg.h>
#include <spdlog/sinks/base_sink.h>

#include "common/base64.h"
#include "common/clock.h"

namespace tolva::log {
namespace {

const char* level_text(Level l) {
  switch (l) {
    case Level::Error: return "ERROR";
    case Level::Warn: return "WARN";
    case Level::Info: return "INFO";
    case Level::Debug: return "DEBUG";
    case Level::Trace: return "TRACE";
  }
  return "";
}

spdlog::level::level_enum to_spdlog(Level l) {
  switch (l) {
    case Level::Error: return spdlog::level::err;
    case Level::Warn: return spdlog::level::warn;
    case Level::Info: return spdlog::level::info;
    case Level::Debug: return spdlog::level::debug;
    case Level::Trace: return spdlog::level::trace;
  }
  return spdlog::level::debug;
}

Level from_spdlog(spdlog::level::level_enum l) {
  switch (l) {
    case spdlog::level::err:
    case spdlog::level::critical: return Level::Error;
    case spdlog::level::warn: return Level::Warn;
    case spdlog::level::info: return Level::Info;
    case spdlog::level::debug: return Level::Debug;
    default: return Level::Trace;
  }
}

enum class Filter { NotNotify, OnlyClient, OnlyNotify };

class DailyFileSink;

// The lines a thread holds (see HeldLines), per output.
struct HeldOutput {
  DailyFileSink* sink;
  std::string date;   // the local date of the lines: the file they belong to
  std::string bytes;  // whole lines
};
struct ThreadHold {
  int depth = 0;
  std::vector<HeldOutput> outputs;
};
thread_local ThreadHold t_hold;
constexpr std::size_t kMaxHeldBytes = 256 * 1024;
enum class Format { Base64WithTarget, Plain };

// One daily output: a file named prefix + local date, reopened when the date
// changes. Every line goes to the file (one write, no buffer of our own) as
// it is made, unless the thread that makes it holds its lines (HeldLines):
// those go in one write when the thread lets them go. Files are created 0600.
class DailyFileSink final : public spdlog::sinks::base_sink<std::mutex> {
 public:
  DailyFileSink(std::string prefix, Filter filter, Format format)
      : prefix_(std::move(prefix)), filter_(filter), format_(format) {
    std::lock_guard lk(mutex_);
    open_for(clock::ymd(clock::local(clock::now())));
  }
  ~DailyFileSink() override {
    if (fd_ >= 0) ::close(fd_);
  }

 protected:
  void sink_it_(const spdlog::details::log_msg& msg) override {
    const std::string_view target(msg.logger_name.data(), msg.logger_name.size());
    if (!accepts(target)) return;
    const clock::CivilTime now = local_now();
    std::string bracketed;
    bracketed.reserve(msg.payload.size() + 80);
    bracketed += '[';
    bracketed += clock::log_timestamp(now);
    bracketed += ' ';
    bracketed += level_text(from_spdlog(msg.level));
    if (format_ == Format::Base64WithTarget) {
      bracketed += ' ';
      bracketed.append(target);
    }
    bracketed += "] ";
    bracketed.append(msg.payload.data(), msg.payload.size());
    std::string line = format_ == Format::Base64WithTarget ? base64_encode(bracketed) : std::move(bracketed);
    line += '\n';

    if (t_hold.depth > 0) {
      hold(std::move(line));
      return;
    }
    write_lines(local_date_, line);
  }
  void flush_() override {}

 public:
  // Writes lines that a thread held (see HeldLines).
  void write_held(const std::string& date, const std::string& lines) {
    std::lock_guard lk(mutex_);
    write_lines(date, lines);
  }

 private:
  // Keeps the line among the calling thread's held lines for this output.
  // Called under the sink's lock.
  void hold(std::string line) {
    HeldOutput* held = nullptr;
    for (auto& o : t_hold.outputs) {
      if (o.sink == this) held = &o;
    }
    if (held == nullptr) held = &t_hold.outputs.emplace_back(HeldOutput{this, local_date_, {}});
    if (held->date != local_date_ || held->bytes.size() + line.size() > kMaxHeldBytes) {
      write_lines(held->date, held->bytes);
      held->bytes.clear();
      held->date = local_date_;
    }
    held->bytes += line;
  }

  // Appends whole lines to the file of `date`. Called under the sink's lock.
  void write_lines(const std::string& date, const std::string& lines) {
    if (lines.empty()) return;
    if (fd_ < 0 || date != date_) open_for(date);
    if (fd_ < 0) return;
    const char* p = lines.data();
    std::size_t left = lines.size();
    while (left > 0) {
      const ssize_t n = ::write(fd_, p, left);
      if (n < 0) {
        if (errno == EINTR) continue;
        std::fprintf(stderr, "tolva: cannot write log file %s%s: %s\n", prefix_.c_str(), date_.c_str(),
                     std::strerror(errno));
        ::close(fd_);
        fd_ = -1;
        return;
      }
      p += n;
      left -= static_cast<std::size_t>(n);
    }
  }

  // The local time now. The calendar of a whole second is worked out once
  // (the time-zone conversion takes a process-wide lock): lines of the same
  // second only change the sub-second part. Called under the sink's lock.
  clock::CivilTime local_now() {
    const clock::SysTime t = clock::now();
    const auto since = std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
    std::int64_t second = since / 1'000'000'000;
    long nanos = static_cast<long>(since % 1'000'000'000);
    if (nanos < 0) {
      nanos += 1'000'000'000;
      --second;
    }
    if (second != local_second_ || local_date_.empty()) {
      local_ = clock::local(t);
      local_second_ = second;
      local_date_ = clock::ymd(local_);
    }
    clock::CivilTime now = local_;
    now.nanos = nanos;
    return now;
  }

  bool accepts(std::string_view target) const {
    switch (filter_) {
      case Filter::NotNotify: return target != kNotify;
      case Filter::OnlyClient: return target == kClient;
      case Filter::OnlyNotify: return target == kNotify;
    }
    return false;
  }

  void open_for(const std::string& date) {
    if (fd_ >= 0) ::close(fd_);
    const std::string path = prefix_ + date;
    fd_ = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd_ < 0) {
      std::fprintf(stderr, "tolva: cannot open log file %s: %s\n", path.c_str(), std::strerror(errno));
      return;
    }
    date_ = date;
  }

  std::string prefix_;
  Filter filter_;
  Format format_;
  int fd_ = -1;
  std::string date_;
  std::int64_t local_second_ = 0;
  clock::CivilTime local_;
  std::string local_date_;
};

struct Root {
  std::vector<std::shared_ptr<spdlog::sinks::sink>> outputs;
};

std::atomic<Root*> g_root{nullptr};

}  // namespace

bool enabled(Level level) noexcept {
  return level <= Level::Debug && g_root.load(std::memory_order_acquire) != nullptr;
}

void write(Level level, std::string_view target, std::string_view message) {
  Root* root = g_root.load(std::memory_order_acquire);
  if (!root || level > Level::Debug) return;
  const spdlog::details::log_msg msg(spdlog::string_view_t(target.data(), target.size()), to_spdlog(level),
                                     spdlog::string_view_t(message.data(), message.size()));
  for (auto& out : root->outputs) out->log(msg);
}

HeldLines::HeldLines() { ++t_hold.depth; }

HeldLines::~HeldLines() {
  if (--t_hold.depth > 0) return;
  write_now();
}

void HeldLines::write_now() {
  for (auto& o : t_hold.outputs) {
    if (o.bytes.empty()) continue;
    o.sink->write_held(o.date, o.bytes);
    o.bytes.clear();
  }
}

void setup_logging() {
  std::error_code ec;
  std::filesystem::create_directories("./log", ec);
  if (ec || !std::filesystem::is_directory("./log", ec)) return;

  auto root = std::make_unique<Root>();
  root->outputs.push_back(std::make_shared<DailyFileSink>("./log/program.log.", Filter::NotNotify, Format::Base64WithTarget));
  root->outputs.push_back(std::make_shared<DailyFileSink>("./log/client.log.", Filter::OnlyClient, Format::Plain));
  root->outputs.push_back(std::make_shared<DailyFileSink>("./log/notify.log.", Filter::OnlyNotify, Format::Plain));

  Root* expected = nullptr;
  if (g_root.compare_exchange_strong(expected, root.get(), std::memory_order_acq_rel)) {
    root.release();  // installed for the life of the process
  }
}

}  // namespace tolva::log
