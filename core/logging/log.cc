#include "logging/log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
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
enum class Format { Base64WithTarget, Plain };

// One daily output: a file named prefix + local date, reopened when the date
// changes, every line flushed as it is written. Files are created 0600.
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
    const auto now = clock::local(clock::now());
    std::string bracketed = "[";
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

    const std::string date = clock::ymd(now);
    if (fd_ < 0 || date != date_) open_for(date);
    if (fd_ < 0) return;
    const char* p = line.data();
    std::size_t left = line.size();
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
  void flush_() override {}

 private:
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
