#include "support/log_capture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>

#include "common/base64.h"
#include "common/clock.h"
#include "logging/log.h"
#include "support/temp_dir.h"

namespace tolva::testing {
namespace {

std::once_flag g_once;
TempDir* g_dir = nullptr;  // lives until the process ends

// Today's program log; the facility must be set up.
std::string today_program_log() {
  return (g_dir->path() / "log" / ("program.log." + clock::ymd(clock::local(clock::now())))).string();
}

std::string program_log_path() {
  capture_logs();
  return today_program_log();
}

std::uintmax_t size_of(const std::string& path) {
  std::error_code ec;
  const auto n = std::filesystem::file_size(path, ec);
  return ec ? 0 : n;
}

// A place in the program log: the file of a day and an offset in it.
struct LogMark {
  std::string path;
  std::uintmax_t offset = 0;
};

LogMark mark_now() {
  std::string path = today_program_log();
  const auto offset = size_of(path);
  return {std::move(path), offset};
}

std::mutex g_test_start_mu;
LogMark g_test_start;  // where the current test's records begin

// Marks the end of the program log at the start of every test.
class TestStartMarker final : public ::testing::EmptyTestEventListener {
  void OnTestStart(const ::testing::TestInfo&) override {
    LogMark m = mark_now();
    std::lock_guard lk(g_test_start_mu);
    g_test_start = std::move(m);
  }
};

// The decoded whole records from `mark` on; `mark` moves past them. A record
// still being written (no line end yet) is left for the next read.
std::vector<std::string> read_from(LogMark& mark) {
  const std::string path = program_log_path();
  if (path != mark.path) mark = {path, 0};  // the day changed: a new file
  std::vector<std::string> out;
  std::ifstream in(path, std::ios::binary);
  if (!in) return out;
  in.seekg(static_cast<std::streamoff>(mark.offset));
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  std::size_t pos = 0;
  for (std::size_t eol = text.find('\n'); eol != std::string::npos; eol = text.find('\n', pos)) {
    if (auto decoded = base64_decode(std::string_view(text).substr(pos, eol - pos))) out.push_back(std::move(*decoded));
    pos = eol + 1;
  }
  mark.offset += pos;
  return out;
}

}  // namespace

void capture_logs() {
  std::call_once(g_once, [] {
    static TempDir dir;
    g_dir = &dir;
    {
      ScopedCwd cwd(dir.path());  // the log folder is made in the working folder
      log::setup_logging();
    }
    LogMark start = mark_now();
    {
      std::lock_guard lk(g_test_start_mu);
      g_test_start = std::move(start);
    }
    ::testing::UnitTest::GetInstance()->listeners().Append(new TestStartMarker);
  });
}

std::vector<std::string> program_log() {
  capture_logs();
  LogMark mark;
  {
    std::lock_guard lk(g_test_start_mu);
    mark = g_test_start;
  }
  return read_from(mark);
}

std::vector<std::string> log_messages(std::string_view level, std::string_view target) {
  std::vector<std::string> out;
  const std::string marker = " " + std::string(level) + " " + std::string(target) + "] ";
  for (auto& line : program_log()) {
    const auto pos = line.find(marker);
    if (pos != std::string::npos) out.push_back(line.substr(pos + marker.size()));
  }
  return out;
}

LogCapture::LogCapture() {
  capture_logs();
  LogMark m = mark_now();
  path_ = std::move(m.path);
  offset_ = m.offset;
}

std::vector<LogRecord> LogCapture::take() {
  LogMark mark{path_, offset_};
  std::vector<LogRecord> out;
  for (const auto& line : read_from(mark)) {
    // "[<date> <time> <offset> <LEVEL> <target>] <message>"
    const auto close = line.find("] ");
    if (line.empty() || line[0] != '[' || close == std::string::npos) continue;
    const std::string header = line.substr(1, close - 1);
    const auto target_at = header.rfind(' ');
    const auto level_at = header.rfind(' ', target_at - 1);
    out.push_back({header.substr(level_at + 1, target_at - level_at - 1), header.substr(target_at + 1),
                   line.substr(close + 2)});
  }
  path_ = std::move(mark.path);
  offset_ = mark.offset;
  return out;
}

std::vector<std::string> LogCapture::take_messages(std::string_view target) {
  std::vector<std::string> out;
  for (auto& r : take())
    if (r.target == target) out.push_back(std::move(r.message));
  return out;
}

}  // namespace tolva::testing
