#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <thread>

#include "common/base64.h"
#include "common/clock.h"
#include "logging/log.h"
#include "support/temp_dir.h"

namespace tolva {
namespace log_files_test {

using testing::read_file;

std::vector<std::string> lines_of(const std::string& path) {
  std::vector<std::string> out;
  std::ifstream in(path);
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

// The log facility is set up once per process: one fixture drives it all.
class LogFiles : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new testing::TempDir();
    cwd_ = new testing::ScopedCwd(dir_->path());  // log paths are relative to the working folder
    log::setup_logging();
    log::setup_logging();  // a second set-up changes nothing
  }
  static std::string file(const std::string& prefix, clock::SysTime when = clock::now()) {
    return dir_->file("log/" + prefix + ".log." + clock::ymd(clock::local(when)));
  }
  static void TearDownTestSuite() {
    delete cwd_;
    delete dir_;
  }
  static testing::TempDir* dir_;
  static testing::ScopedCwd* cwd_;
};
testing::TempDir* LogFiles::dir_ = nullptr;
testing::ScopedCwd* LogFiles::cwd_ = nullptr;

TEST_F(LogFiles, RoutingAndLineFormats) {
  for (const char* p : {"program", "client", "notify"}) {
    struct stat st{};
    ASSERT_EQ(::stat(file(p).c_str(), &st), 0) << p;
    EXPECT_EQ(st.st_mode & 0777, 0600u) << p;
  }
  LOG_INFO(log::kClient, "[bank remain] account={}", "台積電");
  LOG_INFO(log::kNotify, "push {}", 1);
  LOG_DEBUG("sdk_core::tolva::ws_connector", "connected");
  LOG_TRACE("sdk_core::tolva::ws_connector", "never written");

  const auto client = lines_of(file("client"));
  ASSERT_EQ(client.size(), 1u);
  EXPECT_TRUE(client[0].starts_with("[20")) << client[0];
  EXPECT_TRUE(client[0].ends_with(" INFO] [bank remain] account=台積電")) << client[0];

  const auto notify = lines_of(file("notify"));
  ASSERT_EQ(notify.size(), 1u);
  EXPECT_TRUE(notify[0].ends_with(" INFO] push 1"));

  const auto program = lines_of(file("program"));
  ASSERT_EQ(program.size(), 2u);
  const auto first = base64_decode(program[0]);
  const auto second = base64_decode(program[1]);
  ASSERT_TRUE(first && second);
  EXPECT_TRUE(first->ends_with(" INFO client] [bank remain] account=台積電")) << *first;
  EXPECT_TRUE(second->ends_with(" DEBUG sdk_core::tolva::ws_connector] connected")) << *second;
}

// Lines a thread holds reach the file when its outermost hold ends, in order;
// lines of other threads are not held meanwhile.
TEST_F(LogFiles, HeldLinesAreWrittenWhenTheHoldEnds) {
  const auto before = lines_of(file("notify")).size();
  {
    log::HeldLines outer;
    LOG_INFO(log::kNotify, "held 1");
    {
      log::HeldLines inner;
      LOG_INFO(log::kNotify, "held 2");
    }
    std::thread other([] { LOG_INFO(log::kNotify, "other thread"); });
    other.join();
    const auto during = lines_of(file("notify"));
    ASSERT_EQ(during.size(), before + 1);
    EXPECT_TRUE(during.back().ends_with("] other thread")) << during.back();
    log::HeldLines::write_now();  // the hold goes on
    EXPECT_EQ(lines_of(file("notify")).size(), before + 3);
    LOG_INFO(log::kNotify, "held 3");
    EXPECT_EQ(lines_of(file("notify")).size(), before + 3);
  }
  const auto after = lines_of(file("notify"));
  ASSERT_EQ(after.size(), before + 4);
  EXPECT_TRUE(after[before + 1].ends_with(" INFO] held 1")) << after[before + 1];
  EXPECT_TRUE(after[before + 2].ends_with(" INFO] held 2"));
  EXPECT_TRUE(after[before + 3].ends_with(" INFO] held 3"));
  LOG_INFO(log::kNotify, "not held");
  EXPECT_EQ(lines_of(file("notify")).size(), before + 5);
  log::HeldLines::write_now();  // no hold: nothing to write
}

TEST_F(LogFiles, NewFileAfterLocalMidnight) {
  const auto tomorrow = clock::now() + std::chrono::hours(24);
  clock::set_for_testing([tomorrow] { return tomorrow; });
  LOG_INFO(log::kClient, "next day");
  clock::set_for_testing({});
  const auto lines = lines_of(file("client", tomorrow));
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(lines[0].ends_with("] next day"));
}

TEST(LogSetup, NoLoggingWhenLogIsAFile) {
  // Runs in a child so that this process's logger stays uninstalled.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  testing::TempDir dir;
  std::ofstream(dir.file("log")) << "x";
  ASSERT_EXIT(
      {
        testing::ScopedCwd cwd(dir.path());
        log::setup_logging();
        std::exit(log::enabled(log::Level::Error) ? 1 : 0);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace log_files_test
}  // namespace tolva
