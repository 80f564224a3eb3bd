/*
 * Resolves JSON pointers over parsed replies and turns read errors into SdkErrors. One template
 * find serves both find_node overloads: it splits the pointer at each '/', unescapes the segment,
 * and steps into an object member by key or an array element through index_of. Any miss returns
 * nullptr. read_failure picks the SdkError from the ReadFailure kind.
 */
#include "records/reply.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <string>
#include <system_error>

namespace tolva {
namespace {

// The array index a pointer segment names: decimal digits, no sign, no leading zero.
std::optional<std::size_t> index_of(std::string_view segment) {
  // Empty segments and ones like "01" are rejected, while "0" alone is kept.
  if (segment.empty() || (segment.size() > 1 && segment.front() == '0')) return std::nullopt;
  std::size_t index = 0;
  const auto r = std::from_chars(segment.data(), segment.data() + segment.size(), index);
  // The end-pointer test rejects trailing text such as "1a"; the error code covers a leading sign
  // or a value too large for size_t.
  if (r.ec != std::errc() || r.ptr != segment.data() + segment.size()) return std::nullopt;
  return index;
}

// J is nlohmann::json or its const form, so the const overload yields const pointers without a
// second walk.
template <class J>
J* find(J& root, std::string_view pointer) {
  if (pointer.empty()) return &root;
  if (pointer.front() != '/') return nullptr;
  J* node = &root;
  std::string segment;
  std::size_t pos = 1;
  for (;;) {
    const std::size_t end = std::min(pointer.find('/', pos), pointer.size());
    segment.clear();
    for (std::size_t i = pos; i < end; ++i) {
      // A '~' not followed by 0 or 1, or at the segment's end, is kept literally.
      if (pointer[i] == '~' && i + 1 < end && pointer[i + 1] == '0') {
        segment += '~';
        ++i;
      } else if (pointer[i] == '~' && i + 1 < end && pointer[i + 1] == '1') {
        segment += '/';
        ++i;
      } else {
        segment += pointer[i];
      }
    }
    if (node->is_object()) {
      auto& members = node->template get_ref<std::conditional_t<std::is_const_v<J>, const nlohmann::json::object_t&,
                                                                  nlohmann::json::object_t&>>();
      const auto it = members.find(segment);
      if (it == members.end()) return nullptr;
      node = &it->second;
    } else if (node->is_array()) {
      const auto index = index_of(segment);
      if (!index || *index >= node->size()) return nullptr;
      node = &(*node)[*index];
    } else {
      return nullptr;
    }
    if (end == pointer.size()) return node;
    pos = end + 1;
  }
}

}  // namespace

const nlohmann::json* find_node(const nlohmann::json& root, std::string_view pointer) { return find(root, pointer); }

nlohmann::json* find_node(nlohmann::json& root, std::string_view pointer) { return find(root, pointer); }

SdkError read_failure(ReadFailure kind, const Error& cause) {
  if (kind == ReadFailure::Other) return SdkError::other(cause.display());
  return SdkError::response_parse(cause.display());
}

}  // namespace tolva
