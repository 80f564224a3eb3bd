/*
 * Cleans an order's user text before placement. The text is walked one whole code point at a time:
 * any character that is not an ASCII letter or digit drops the whole text, and otherwise a text
 * longer than kUserDefMaxBytes is cut at a character boundary. prepare_stock_user_def runs the two
 * steps in that order and reports each one through a session event. A dropped text is therefore
 * never also reported as cut.
 */
#include "stock/user_def.h"

#include "common/readable.h"
#include "logging/log.h"
#include "logging/targets.h"
#include "session/tolva_sdk.h"

namespace tolva {
namespace {

constexpr bool is_user_def_char(char32_t c) {
  return (c >= U'0' && c <= U'9') || (c >= U'A' && c <= U'Z') || (c >= U'a' && c <= U'z');
}

void send_user_def_event(TolvaSdk& session, SdkEvent event) {
  if (!session.send_event(std::move(event))) LOG_ERROR(log::kSessionTarget, "send event error");
}

}  // namespace

std::string find_invalid_user_def_chars(std::string_view text) {
  std::string invalid;
  std::size_t pos = 0;
  while (pos < text.size()) {
    // pos moves only through next_code_point; it must step past the character for the loop to end.
    const char32_t c = next_code_point(text, pos);
    if (!is_user_def_char(c)) append_utf8(invalid, c);
  }
  return invalid;
}

std::string_view truncate_user_def(std::string_view text, std::size_t max_bytes) {
  std::size_t end = 0;
  std::size_t pos = 0;
  while (pos < text.size()) {
    next_code_point(text, pos);
    // pos is now the end of the character just read. Example with 10 bytes: nine ASCII bytes and
    // then a three-byte character put pos at 12, so end stays at 9.
    if (pos > max_bytes) break;
    end = pos;
  }
  return text.substr(0, end);
}

std::optional<std::string> clear_invalid_stock_user_def(Order& order) {
  if (!order.user_def) return std::nullopt;
  std::string invalid = find_invalid_user_def_chars(*order.user_def);
  if (invalid.empty()) return std::nullopt;
  // The whole text is removed, not only its bad characters.
  order.user_def.reset();
  return invalid;
}

std::optional<std::string> truncate_stock_user_def(Order& order) {
  if (!order.user_def || order.user_def->size() <= kUserDefMaxBytes) return std::nullopt;
  // The copy is taken before the overwrite, so the event carries the text as it was.
  std::string full = *order.user_def;
  order.user_def = std::string(truncate_user_def(full));
  return full;
}

void prepare_stock_user_def(TolvaSdk& session, Order& order, std::string_view operation) {
  // Clearing resets user_def, so the truncation step that follows finds nothing to cut.
  if (auto invalid = clear_invalid_stock_user_def(order)) {
    // The characters are the user's own: escaped, they cannot break the line.
    LOG_WARN(log::kClient, "[{}] user_def contains invalid characters: '{}'", operation, [&] {
      std::string shown;
      append_escaped(shown, *invalid);
      return shown;
    }());
    send_user_def_event(session, SdkEvent::user_def_invalid(std::move(*invalid)));
  }
  if (auto full = truncate_stock_user_def(order)) {
    send_user_def_event(session, SdkEvent::user_def_truncated(std::move(*full)));
  }
}

}  // namespace tolva
