#pragma once
// The user-defined text of an order (sent as `clor`): at most 10 bytes of
// ASCII letters and digits. A text with any other character is dropped, a
// longer one is cut; neither refuses the order, each tells JavaScript through
// a session event (UserDefInvalid 401, UserDefTruncated 400).
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "requests/order_records.h"

namespace tolva {

class TolvaSdk;

// The longest user text the backend keeps, in bytes.
inline constexpr std::size_t kUserDefMaxBytes = 10;

// Every character of `text` that is not an ASCII letter or digit, in order and
// with repeats, joined into one text (whole characters: a Chinese character
// counts once; a byte that is not UTF-8 counts as U+FFFD).
std::string find_invalid_user_def_chars(std::string_view text);

// The longest prefix of whole characters of `text` that fits in `max_bytes`.
std::string_view truncate_user_def(std::string_view text, std::size_t max_bytes = kUserDefMaxBytes);

// When the order's user text holds invalid characters: the text becomes
// absent and the characters are returned. Otherwise nothing changes.
std::optional<std::string> clear_invalid_stock_user_def(Order& order);

// When the order's user text is longer than 10 bytes: it is cut and the text
// as it was is returned. Otherwise nothing changes.
std::optional<std::string> truncate_stock_user_def(Order& order);

// Both steps as an order placement runs them, first the invalid characters,
// then the length: an invalid text writes the warning
// "[<operation>] user_def contains invalid characters: '<chars>'" (target
// "client", the characters escaped) and sends UserDefInvalid; a cut sends
// UserDefTruncated. An event that cannot be sent is logged and dropped.
void prepare_stock_user_def(TolvaSdk& session, Order& order, std::string_view operation);

}  // namespace tolva
