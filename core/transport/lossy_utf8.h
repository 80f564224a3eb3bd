#pragma once
#include <string>

namespace tolva {

// The bytes as UTF-8 text: valid input comes back unchanged (moved, not
// copied); each ill-formed sequence (its maximal valid prefix, or one byte)
// becomes U+FFFD.
std::string lossy_utf8(std::string bytes);

}  // namespace tolva
