/*
 * Checks the DMA settings file. It reads the whole file into memory with POSIX calls, rejects
 * bytes that are not UTF-8, and then parses the text as one JSON value, which it discards.
 */
#include "session/dma_settings.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <string_view>

#include <nlohmann/json.hpp>

#include "common/readable.h"
#include "records/record.h"

namespace tolva {
namespace {

// Walks the text one code point at a time and stops at the first invalid sequence. An empty text
// is accepted. For example, a lone "\xC3" is a one-byte U+FFFD and fails, while "\xEF\xBF\xBD" is
// three bytes and passes.
bool valid_utf8(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t before = pos;
    // Invalid input decodes as U+FFFD over one byte; a real U+FFFD takes three.
    if (next_code_point(text, pos) == 0xFFFD && pos - before != 3) return false;
  }
  return true;
}

}  // namespace

Result<void> check_dma_settings_file(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return DmaSettingError::file_open_fail(path);
  std::string text;
  bool read_failed = false;
  char buffer[4096];
  // A short read only appends and loops again. A read cut off by a signal (EINTR) is retried, and
  // end of file (0) ends the loop.
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n > 0) {
      text.append(buffer, static_cast<std::size_t>(n));
    } else if (n == 0) {
      break;
    } else if (errno != EINTR) {
      read_failed = true;  // a folder, an I/O error, ...
      break;
    }
  }
  ::close(fd);
  // The descriptor is already closed on every path past a successful open. A read failure and bad
  // UTF-8 share one error kind, and only an open failure carries the path.
  if (read_failed || !valid_utf8(text)) return DmaSettingError::of(DmaSettingError::Kind::DmaFileReadError);
  auto value = read_text<nlohmann::json>(text);
  // A parse error comes back unchanged. On success the parsed value is thrown away.
  if (!value) return std::move(value).error();
  return {};
}

}  // namespace tolva
