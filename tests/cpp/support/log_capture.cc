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

}  // namespace

void capture_logs() {
  std::call_once(g_once, [] {
    static TempDir dir;
    g_dir = &dir;
    ScopedCwd cwd(dir.path());  // the log folder is made in the working folder
    log::setup_logging();
  });
}

std::vector<std::string> program_log() {
  capture_logs();
  std::vector<std::string> out;
  const auto path = g_dir->path() / "log" / ("program.log." + clock::ymd(clock::local(clock::now())));
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    if (auto decoded = base64_decode(line)) out.push_back(std::move(*decoded));
  }
  return out;
}

std::vector<std::string> log_messages(const std::string& level, const std::string& target) {
  std::vector<std::string> out;
  const std::string marker = " " + level + " " + target + "] ";
  for (auto& line : program_log()) {
    const auto pos = line.find(marker);
    if (pos != std::string::npos) out.push_back(line.substr(pos + marker.size()));
  }
  return out;
}

}  // namespace tolva::testing
