#pragma once
// JSON texts of requests: compact, keys in ascending byte order (the object
// map keeps them so), UTF-8 written as is with only the double quote, the
// backslash and U+0000..U+001F escaped. Strings enter request objects through
// json_string(), which turns invalid UTF-8 into U+FFFD one byte at a time (as
// the readable forms do), so the text that is signed and the text that is sent
// never differ.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace tolva {

// A JSON string value holding `text`, with invalid UTF-8 bytes replaced.
nlohmann::json json_string(std::string_view text);

// The compact JSON text of a value. Never throws: a string that bypassed
// json_string() has its invalid UTF-8 replaced by U+FFFD.
std::string json_compact_text(const nlohmann::json& value);
void append_json_compact_text(std::string& out, const nlohmann::json& value);

// The call id as it travels: decimal digits, no sign, no leading zeros.
std::string call_id_text(std::uint32_t id);

// The header object of a request: `_intf` (only when the operation has an
// interface code), `_oprn` and `_requestID`.
nlohmann::json header_object(std::string_view oprn, std::optional<std::string_view> intf,
                             std::string_view request_id);

// The text of one request frame: the header object immediately followed by the
// body object, both compact, nothing between or after them.
std::string frame_text(const nlohmann::json& header, const nlohmann::json& body);

}  // namespace tolva
