#pragma once
// Enumerations that cross the JavaScript boundary by member name. Each is
// declared once with TOLVA_ENUM; its member names come from the declaration.
#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

namespace tolva {

template <class E>
struct EnumTraits;  // kName, kMembers

namespace detail {

constexpr bool is_space(char c) { return c == ' ' || c == '\n' || c == '\t'; }

constexpr std::size_t count_members(std::string_view list) {
  std::size_t n = 1;
  for (char c : list) n += c == ',';
  return n;
}

template <std::size_t N>
constexpr std::array<std::string_view, N> split_members(std::string_view list) {
  std::array<std::string_view, N> out{};
  std::size_t i = 0;
  std::size_t start = 0;
  for (std::size_t pos = 0; pos <= list.size(); ++pos) {
    if (pos == list.size() || list[pos] == ',') {
      std::size_t b = start, e = pos;
      while (b < e && is_space(list[b])) ++b;
      while (e > b && is_space(list[e - 1])) --e;
      out[i++] = list.substr(b, e - b);
      start = pos + 1;
    }
  }
  return out;
}

}  // namespace detail

// The member name of a value.
template <class E>
constexpr std::string_view enum_name(E e) {
  const auto i = static_cast<std::size_t>(e);
  return i < EnumTraits<E>::kMembers.size() ? EnumTraits<E>::kMembers[i] : std::string_view{};
}

// The member whose name is exactly `name` (byte for byte).
template <class E>
constexpr std::optional<E> enum_from_name(std::string_view name) {
  for (std::size_t i = 0; i < EnumTraits<E>::kMembers.size(); ++i)
    if (EnumTraits<E>::kMembers[i] == name) return static_cast<E>(i);
  return std::nullopt;
}

template <class E>
constexpr std::size_t enum_count() {
  return EnumTraits<E>::kMembers.size();
}

}  // namespace tolva

#define TOLVA_ENUM(Name, ...)                                                               \
  enum class Name { __VA_ARGS__ };                                                          \
  template <>                                                                               \
  struct EnumTraits<Name> {                                                                 \
    static constexpr std::string_view kName = #Name;                                        \
    static constexpr auto kMembers =                                                        \
        ::tolva::detail::split_members<::tolva::detail::count_members(#__VA_ARGS__)>(#__VA_ARGS__); \
  }
