// The DMA settings file check.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "session/dma_settings.h"
#include "support/temp_dir.h"

namespace tolva {
namespace {

// One row per file content; the name is printed with any failing expectation.
struct FileCase {
  const char* name;
  std::string content;
  const char* error;  // nullptr: accepted; else the exact display text
};

// Binary mode writes the bytes exactly as given, so the byte-order mark, the form feed and the
// \xFF byte reach the checker unchanged.
void write_file(const std::string& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary);
  out << content;
}

TEST(DmaSettingsFile, OneJsonValueAndNothingElse) {
  const FileCase cases[] = {
      {"empty object", "{}", nullptr},
      {"null", "null", nullptr},
      {"white space around", " \t\r\n[1, {\"a\": \"b\"}] \n", nullptr},
      {"number", "12.5", nullptr},
      {"text with Chinese", "\"設定\"", nullptr},
      {"empty file", "", "EOF while parsing a value at line 1 column 0"},
      {"only white space", " \n ", "EOF while parsing a value at line 2 column 1"},
      {"byte-order mark", "\xEF\xBB\xBF{}", "expected value at line 1 column 1"},
      {"trailing text", "{}x", "trailing characters at line 1 column 3"},
      {"two values", "{} {}", "trailing characters at line 1 column 4"},
      {"malformed", "{\"a\":}", "expected value at line 1 column 6"},
      {"form feed is not white space", "{}\f", "trailing characters at line 1 column 3"},
      {"bytes that are not UTF-8", "\"\xFF\"", "Cert file read error"},
  };
  testing::TempDir dir;
  // The no-argument check reads ./dma_setting.json from the current directory, so the test runs
  // inside a temporary directory.
  testing::ScopedCwd cwd(dir.path());
  for (const auto& c : cases) {
    // Every row rewrites the same file; std::ofstream truncates it first, so no earlier content
    // remains.
    write_file("./dma_setting.json", c.content);
    auto r = check_dma_settings_file();
    if (!c.error) {
      // gtest evaluates the streamed message only when the expectation fails, so r.error() is read
      // only on a failed result.
      EXPECT_TRUE(r.ok()) << c.name << ": " << r.error().display();
    } else {
      ASSERT_FALSE(r.ok()) << c.name;
      EXPECT_EQ(r.error().display(), c.error) << c.name;
    }
  }
}

// 100000 opening brackets must end in an error that mentions the recursion limit, not in a crash.
TEST(DmaSettingsFile, DeepNestingFailsWithoutCrashing) {
  testing::TempDir dir;
  const std::string path = dir.file("deep.json");
  write_file(path, std::string(100000, '['));
  // This overload takes an explicit path, so no change of directory is needed.
  auto r = check_dma_settings_file(path);
  ASSERT_FALSE(r.ok());
  EXPECT_NE(r.error().display().find("recursion limit exceeded"), std::string::npos) << r.error().display();
}

TEST(DmaSettingsFile, MissingOrUnreadableFile) {
  testing::TempDir dir;
  testing::ScopedCwd cwd(dir.path());
  auto missing = check_dma_settings_file();
  ASSERT_FALSE(missing.ok());
  // A missing file gives a DmaSettingError directly, and the exact value names the path that was
  // tried.
  ASSERT_TRUE(missing.error().is<DmaSettingError>());  // not wrapped into SdkError
  EXPECT_EQ(*missing.error().get<DmaSettingError>(), DmaSettingError::file_open_fail("./dma_setting.json"));
  EXPECT_EQ(missing.error().display(), "The DMA settint file location my be wrong ./dma_setting.json");

  // A directory with the file's name gets past the open step but fails on reading, so it reports
  // the same read error as bytes that are not UTF-8.
  std::filesystem::create_directory("dma_setting.json");  // opens, but cannot be read
  auto folder = check_dma_settings_file();
  ASSERT_FALSE(folder.ok());
  EXPECT_EQ(folder.error().display(), "Cert file read error");
  // Removed so the next step can create a regular file under that name.
  std::filesystem::remove("dma_setting.json");

  if (::geteuid() != 0) {  // root opens any file
    write_file("dma_setting.json", "{}");
    ::chmod("dma_setting.json", 0);
    // A file that exists but cannot be opened reports the same message as a missing one.
    auto denied = check_dma_settings_file();
    ASSERT_FALSE(denied.ok());
    EXPECT_EQ(denied.error().display(), "The DMA settint file location my be wrong ./dma_setting.json");
  }
}

}  // namespace
}  // namespace tolva
