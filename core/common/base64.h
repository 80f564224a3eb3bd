#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace tolva {

// Standard alphabet with "=" padding, no line breaks.
std::string base64_encode(std::string_view bytes);
// Strict decoding of the standard alphabet with padding; nullopt when malformed.
std::optional<std::string> base64_decode(std::string_view text);

}  // namespace tolva
