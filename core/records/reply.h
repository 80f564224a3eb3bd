#pragma once
// Reading the nodes of a parsed backend reply: JSON-pointer look-up, the
// failure a service reports for a node it cannot read, and the collecting of
// reply lists (all records or one failure, never a partial list).
//
//   reply node absent               -> EmptyTargetResponseError ("查無資料")
//   node present but unreadable     -> ResponseParseError with the read message
//                                      (or OtherError with the message itself,
//                                      where the record's owner says so)
#include <concepts>
#include <functional>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "errors/result.h"
#include "errors/sdk_error.h"
#include "records/record.h"

namespace tolva {

// The node at a JSON pointer ("" is the root; "/a/0/b" with ~0 and ~1 escapes;
// an array index is decimal without sign or leading zero), or nullptr.
const nlohmann::json* find_node(const nlohmann::json& root, std::string_view pointer);
nlohmann::json* find_node(nlohmann::json& root, std::string_view pointer);

// How a record that cannot be read fails the call.
enum class ReadFailure {
  ResponseParse,  // ResponseParseError: "回傳格式解析失敗: 原因 {message} 請洽所屬營業員"
  Other,          // OtherError: the message itself
};

// The SdkError of `kind` for a failed read (its display text is the cause).
SdkError read_failure(ReadFailure kind, const Error& cause);

namespace record_detail {

struct KeepAll {
  constexpr bool operator()(const nlohmann::json&) const { return false; }
};

template <class V>
struct unwrap_result {
  using type = V;
};
template <class V>
struct unwrap_result<Result<V>> {
  using type = V;
};

template <Record B, class Convert, class Skip, class Elements>
auto collect(Elements& list, ReadFailure kind, Convert& convert, Skip& skip) {
  using Raw = std::remove_cvref_t<std::invoke_result_t<Convert&, B&&>>;
  using Out = typename unwrap_result<Raw>::type;
  using Ret = Result<std::vector<Out>>;
  if (!list.is_array()) return Ret(read_failure(kind, invalid_type(list, "a sequence")));
  std::vector<Out> out;
  out.reserve(list.size());
  for (auto& element : list) {
    if (skip(std::as_const(element))) continue;
    auto r = [&] {
      if constexpr (std::is_const_v<Elements>) return read_record<B>(element);  // copied
      else return read_record<B>(std::move(element));
    }();
    if (!r) return Ret(read_failure(kind, r.error()));
    if constexpr (is_result<Raw>::value) {
      auto c = std::invoke(convert, std::move(*r));
      if (!c) return Ret(read_failure(kind, c.error()));
      out.push_back(std::move(*c));
    } else {
      out.push_back(std::invoke(convert, std::move(*r)));
    }
  }
  return Ret(std::move(out));
}

}  // namespace record_detail

// The collecting loop of a reply list. Each element of `list` is read as the
// backend record B and converted with `convert` (B&& -> Out, or B&& ->
// Result<Out>; the identity by default); elements for which `skip` is true are
// passed over unread. The first element that fails to read or convert ends the
// collecting with read_failure(kind, …): no record is returned with it. A
// `list` that is not an array fails the same way ("invalid type: …, expected
// a sequence"); callers whose reply gives another answer for that check first.
// The const overload copies each element before reading it; the rvalue one
// moves the elements out.
template <Record B, class Convert = std::identity, class Skip = record_detail::KeepAll>
auto collect_records(const nlohmann::json& list, ReadFailure kind, Convert convert = {}, Skip skip = {}) {
  return record_detail::collect<B>(list, kind, convert, skip);
}
template <Record B, class Convert = std::identity, class Skip = record_detail::KeepAll>
auto collect_records(nlohmann::json&& list, ReadFailure kind, Convert convert = {}, Skip skip = {}) {
  return record_detail::collect<B>(list, kind, convert, skip);
}

// Each element of the array `v` read as the record B and converted with
// `convert` (B&& -> Out). Unlike collect_records the first failure comes back
// as the reading error itself, for callers that report it unwrapped.
template <Record B, class Convert>
auto read_each(nlohmann::json&& v, Convert convert) -> Result<std::vector<std::invoke_result_t<Convert, B&&>>> {
  if (!v.is_array()) return invalid_type(v, "a sequence");
  auto& elements = v.get_ref<nlohmann::json::array_t&>();
  std::vector<std::invoke_result_t<Convert, B&&>> out;
  out.reserve(elements.size());
  for (auto& element : elements) {
    TOLVA_TRY(B record, read_record<B>(std::move(element)));
    out.push_back(std::invoke(convert, std::move(record)));
  }
  return out;
}

// The value at `pointer` of a reply, read as V (a record, a list of records,
// or any readable type): absent gives EmptyTargetResponseError; present but
// unreadable gives read_failure(kind, …). The node is copied; the reply is
// left as it was.
template <class V>
Result<V> read_node(const nlohmann::json& reply, std::string_view pointer,
                    ReadFailure kind = ReadFailure::ResponseParse) {
  const nlohmann::json* node = find_node(reply, pointer);
  if (!node) return SdkError::of(SdkError::Kind::EmptyTargetResponseError);
  auto r = read_value<V>(nlohmann::json(*node));
  if (!r) return read_failure(kind, r.error());
  return r;
}

// The list at `pointer` of a reply, collected as collect_records does; an
// absent node gives EmptyTargetResponseError.
template <Record B, class Convert = std::identity, class Skip = record_detail::KeepAll>
auto collect_node(const nlohmann::json& reply, std::string_view pointer, ReadFailure kind, Convert convert = {},
                  Skip skip = {}) {
  using Ret = decltype(collect_records<B>(reply, kind, convert, skip));
  const nlohmann::json* node = find_node(reply, pointer);
  if (!node) return Ret(SdkError::of(SdkError::Kind::EmptyTargetResponseError));
  return collect_records<B>(*node, kind, std::move(convert), std::move(skip));
}

}  // namespace tolva
