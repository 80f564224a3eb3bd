#include "support/log_capture.h"

#include <filesystem>
#include <fstream>
#include <memory>

#include "common/base64.h"
#include "logging/log.h"
#include "support/temp_dir.h"

namespace tolva::testing {
namespace {

// The program log of this process, set up on first use.
const std::string& program_log() {
  static const std::string path = [] {
    static TempDir dir;
    {
      ScopedCwd cwd(dir.path());
      log::setup_logging();
    }
    for (const auto& entry : std::filesystem::directory_iterator(dir.path() / "log"))
      if (entry.path().filename().string().starts_with("program.log.")) return entry.path().string();
    return std::string();
  }();
  return path;
}

std::uintmax_t size_of(const std::string& path) {
  std::error_code ec;
  const auto n = std::filesystem::file_size(path, ec);
  return ec ? 0 : n;
}

}  // namespace

LogCapture::LogCapture() : offset_(size_of(program_log())) {}

std::vector<LogRecord> LogCapture::take() {
  std::vector<LogRecord> out;
  std::ifstream in(program_log(), std::ios::binary);
  in.seekg(static_cast<std::streamoff>(offset_));
  for (std::string line; std::getline(in, line);) {
    const auto decoded = base64_decode(line);
    if (!decoded) continue;
    // "[<date> <time> <LEVEL> <target>] <message>"
    const auto close = decoded->find("] ");
    if (decoded->empty() || (*decoded)[0] != '[' || close == std::string::npos) continue;
    const std::string header = decoded->substr(1, close - 1);
    const auto target_at = header.rfind(' ');
    const auto level_at = header.rfind(' ', target_at - 1);
    out.push_back({header.substr(level_at + 1, target_at - level_at - 1), header.substr(target_at + 1),
                   decoded->substr(close + 2)});
  }
  offset_ = size_of(program_log());
  return out;
}

std::vector<std::string> LogCapture::take_messages(const std::string& target) {
  std::vector<std::string> out;
  for (auto& r : take())
    if (r.target == target) out.push_back(std::move(r.message));
  return out;
}

}  // namespace tolva::testing
