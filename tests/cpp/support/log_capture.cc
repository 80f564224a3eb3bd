#include "support/log_capture.h"

#include <filesystem>
#include <fstream>
#include <mutex>

#include "common/base64.h"
#include "common/clock.h"
#include "logging/log.h"
#include "support/temp_dir.h"

namespace tolva::testing {
namespace {

std::once_flag g_once;
TempDir* g_dir = nullptr;  // lives until the process ends

std::string program_log_path() {
  capture_logs();
  return (g_dir->path() / "log" / ("program.log." + clock::ymd(clock::local(clock::now())))).string();
}

std::uintmax_t size_of(const std::string& path) {
  std::error_code ec;
  const auto n = std::filesystem::file_size(path, ec);
  return ec ? 0 : n;
}

std::vector<std::string> decoded_lines(const std::string& path, std::uintmax_t offset) {
  std::vector<std::string> out;
  std::ifstream in(path, std::ios::binary);
  in.seekg(static_cast<std::streamoff>(offset));
  for (std::string line; std::getline(in, line);) {
    if (auto decoded = base64_decode(line)) out.push_back(std::move(*decoded));
  }
  return out;
}

}  // namespace

void capture_logs() {
  std::call_once(g_once, [] {
    static TempDir dir;
    g_dir = &dir;
    ScopedCwd cwd(dir.path());  // the log folder is made in the working folder
    log::setup_logging();
  });
}

std::vector<std::string> program_log() { return decoded_lines(program_log_path(), 0); }

std::vector<std::string> log_messages(const std::string& level, const std::string& target) {
  std::vector<std::string> out;
  const std::string marker = " " + level + " " + target + "] ";
  for (auto& line : program_log()) {
    const auto pos = line.find(marker);
    if (pos != std::string::npos) out.push_back(line.substr(pos + marker.size()));
  }
  return out;
}

LogCapture::LogCapture() : offset_(size_of(program_log_path())) {}

std::vector<LogRecord> LogCapture::take() {
  const std::string path = program_log_path();
  std::vector<LogRecord> out;
  for (const auto& line : decoded_lines(path, offset_)) {
    // "[<date> <time> <offset> <LEVEL> <target>] <message>"
    const auto close = line.find("] ");
    if (line.empty() || line[0] != '[' || close == std::string::npos) continue;
    const std::string header = line.substr(1, close - 1);
    const auto target_at = header.rfind(' ');
    const auto level_at = header.rfind(' ', target_at - 1);
    out.push_back({header.substr(level_at + 1, target_at - level_at - 1), header.substr(target_at + 1),
                   line.substr(close + 2)});
  }
  offset_ = size_of(path);
  return out;
}

std::vector<std::string> LogCapture::take_messages(const std::string& target) {
  std::vector<std::string> out;
  for (auto& r : take())
    if (r.target == target) out.push_back(std::move(r.message));
  return out;
}

}  // namespace tolva::testing
