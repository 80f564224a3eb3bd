#pragma once
// Backend records, declared once and read by one engine.
//
// A record is a plain struct plus one declaration: its name (as messages show
// it) and its fields in declared order, each with its backend key, the member
// it fills, its reader and its presence:
//
//   struct TAStatus {
//     std::string date, time;
//     std::int64_t code = 0, count = 0;
//     std::optional<std::string> cause, erro;
//   };
//   constexpr auto describe_record(RecordTag<TAStatus>) {
//     return record<TAStatus>("TAStatus",
//         field("date", &TAStatus::date), field("time", &TAStatus::time),
//         field("code", &TAStatus::code), field("count", &TAStatus::count),
//         field("cause", &TAStatus::cause), field("erro", &TAStatus::erro));
//   }
//
// The declaration sits beside the struct, in the struct's namespace (it is
// found by argument-dependent lookup). The reader of a field follows from the
// member's type unless one is given: std::string (a JSON string), std::int32_t,
// std::int64_t, double, bool, nlohmann::json (any value), another record,
// std::vector<X> (a JSON array of X), std::optional<X> (null gives absent).
// A given reader is any callable taking nlohmann::json&& and returning
// Result<V>; for an optional member a reader of V is made to give absent for
// null. Presence follows from the member too: std::optional members are
// optional, all others required; .defaulted() and .absent_on_failure() change
// it, .alias("k") adds a further key for the same field.
//
// The record is read from a parsed value (read_record<T>) in object form
// (members in ascending byte order of their keys, unknown keys skipped, the
// first bad member reported, then the first missing required field in
// declared order) or array form (element i is field i; a short array fails
// unless every missing field has a default; a long one fails after the last
// field is read), or from JSON text (read_text<T>, records/json_text.h).
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "errors/result.h"
#include "records/json_text.h"
#include "records/read_error.h"
#include "records/value_readers.h"

namespace tolva {

template <class T>
struct RecordTag {};

// A type with a record declaration.
template <class T>
concept Record = requires { describe_record(RecordTag<T>{}); };

enum class Presence : std::uint8_t {
  Required,          // a missing key fails ("missing field"); the array form needs its element
  Optional,          // a missing key leaves the member as it is; the array form needs its element
  Defaulted,         // a missing key or a missing trailing element leaves the member as it is
  DefaultedLenient,  // as Defaulted, and a value its reader rejects leaves the member as it is
};

// Leftover members of an object read with read_members: key and value, in the order met.
using Leftovers = std::vector<std::pair<std::string, nlohmann::json>>;

namespace record_detail {

template <class V>
struct is_optional : std::false_type {};
template <class V>
struct is_optional<std::optional<V>> : std::true_type {};
template <class V>
inline constexpr bool is_optional_v = is_optional<std::remove_cvref_t<V>>::value;

template <class V>
struct is_result : std::false_type {};
template <class V>
struct is_result<Result<V>> : std::true_type {};

template <class R>
using reader_value_t =
    typename std::remove_cvref_t<decltype(std::declval<const R&>().read(std::declval<nlohmann::json&&>()))>::value_type;

template <class R>
concept ValueReader = requires(const R& r, nlohmann::json&& v) {
  { r.read(std::move(v)) };
};

template <class V>
struct DefaultReader;  // defined for the types listed at the top of this file

template <class R, class V>
bool text_read(const R& reader, JsonTextReader& in, V& out);

}  // namespace record_detail

template <class T, class M, class R>
struct Field {
  using member_type = M;
  using reader_type = R;

  std::string_view key;
  M T::*member;
  R reader;
  Presence presence;
  std::array<std::string_view, 4> aliases{};
  std::size_t alias_count = 0;

  constexpr Field defaulted() const {
    Field f = *this;
    f.presence = Presence::Defaulted;
    return f;
  }
  constexpr Field absent_on_failure() const {
    Field f = *this;
    f.presence = Presence::DefaultedLenient;
    return f;
  }
  constexpr Field alias(std::string_view name) const {
    Field f = *this;
    f.aliases[f.alias_count++] = name;
    return f;
  }
};

template <class T, class... F>
struct RecordSpec {
  std::string_view name;
  std::tuple<F...> fields;
  bool object_only = false;
  static constexpr std::size_t size = sizeof...(F);

  // A record read in object form only: an array fails like any other non-object.
  constexpr RecordSpec object_form_only() const {
    RecordSpec s = *this;
    s.object_only = true;
    return s;
  }
};

template <class T, class... F>
constexpr RecordSpec<T, F...> record(std::string_view name, F... fields) {
  return RecordSpec<T, F...>{name, std::tuple<F...>(fields...)};
}

namespace record_detail {

template <class F>
struct CallReader {
  F fn;
  auto read(nlohmann::json&& v) const { return fn(std::move(v)); }
};

// Null gives absent; anything else goes to the inner reader.
template <class R>
struct NullableReader {
  R inner;
  using V = reader_value_t<R>;
  Result<std::optional<V>> read(nlohmann::json&& v) const {
    if (v.is_null()) return std::optional<V>();
    auto r = inner.read(std::move(v));
    if (!r) return std::move(r).error();
    return std::optional<V>(std::move(*r));
  }
  bool read_text(JsonTextReader& in, std::optional<V>& out) const {
    const int n = in.take_null();
    if (n < 0) return false;
    if (n == 1) {
      out.reset();
      return true;
    }
    V value{};
    if (!text_read(inner, in, value)) return false;
    out = std::move(value);
    return true;
  }
};

template <class R>
constexpr auto as_reader(R r) {
  if constexpr (ValueReader<R>) return r;
  else return CallReader<R>{r};
}

template <class M>
constexpr Presence presence_of() {
  return is_optional_v<M> ? Presence::Optional : Presence::Required;
}

}  // namespace record_detail

// A field whose reader follows from the member's type.
template <class T, class M>
constexpr auto field(std::string_view key, M T::*member) {
  return Field<T, M, record_detail::DefaultReader<M>>{key, member, {}, record_detail::presence_of<M>()};
}

// A field read by `reader` (callable: nlohmann::json&& -> Result<V>, or a reader object).
template <class T, class M, class F>
constexpr auto field(std::string_view key, M T::*member, F reader) {
  using R = decltype(record_detail::as_reader(reader));
  using V = record_detail::reader_value_t<R>;
  if constexpr (record_detail::is_optional_v<M> && !record_detail::is_optional_v<V>) {
    using N = record_detail::NullableReader<R>;
    return Field<T, M, N>{key, member, N{record_detail::as_reader(reader)}, Presence::Optional};
  } else {
    static_assert(std::is_assignable_v<M&, V&&>, "the reader's value does not fit the member");
    return Field<T, M, R>{key, member, record_detail::as_reader(reader), record_detail::presence_of<M>()};
  }
}

template <Record T>
inline constexpr auto kRecordSpec = describe_record(RecordTag<T>{});

template <Record T>
Result<T> read_record(nlohmann::json&& v);
template <Record T>
bool read_record_text(JsonTextReader& in, T& out);

namespace record_detail {

// ---- default readers ----

template <>
struct DefaultReader<std::string> {
  Result<std::string> read(nlohmann::json&& v) const { return value_to_string(std::move(v)); }
  bool read_text(JsonTextReader& in, std::string& out) const { return in.read_string(out); }
};
template <>
struct DefaultReader<std::int32_t> {
  Result<std::int32_t> read(nlohmann::json&& v) const { return i32_from_value(std::move(v)); }
  bool read_text(JsonTextReader& in, std::int32_t& out) const { return in.read_i32(out); }
};
template <>
struct DefaultReader<std::int64_t> {
  Result<std::int64_t> read(nlohmann::json&& v) const { return i64_from_value(std::move(v)); }
  bool read_text(JsonTextReader& in, std::int64_t& out) const { return in.read_i64(out); }
};
template <>
struct DefaultReader<double> {
  Result<double> read(nlohmann::json&& v) const { return f64_from_value(std::move(v)); }
  bool read_text(JsonTextReader& in, double& out) const { return in.read_f64(out); }
};
template <>
struct DefaultReader<bool> {
  Result<bool> read(nlohmann::json&& v) const { return bool_from_value(std::move(v)); }
  bool read_text(JsonTextReader& in, bool& out) const { return in.read_bool(out); }
};
template <>
struct DefaultReader<nlohmann::json> {
  Result<nlohmann::json> read(nlohmann::json&& v) const { return std::move(v); }
  bool read_text(JsonTextReader& in, nlohmann::json& out) const { return in.read_value(out); }
};
template <class X>
struct DefaultReader<std::optional<X>> : NullableReader<DefaultReader<X>> {};

template <class X>
struct DefaultReader<std::vector<X>> {
  Result<std::vector<X>> read(nlohmann::json&& v) const {
    if (!v.is_array()) return invalid_type(v, "a sequence");
    auto& elements = v.get_ref<nlohmann::json::array_t&>();
    std::vector<X> out;
    out.reserve(elements.size());
    for (auto& element : elements) {
      auto r = DefaultReader<X>{}.read(std::move(element));
      if (!r) return std::move(r).error();
      out.push_back(std::move(*r));
    }
    return out;
  }
  bool read_text(JsonTextReader& in, std::vector<X>& out) const {
    const int c = in.skip_ws();
    if (c < 0) return in.fail_at_peek(JsonTextReader::kEofValue);
    if (c != '[') return in.fail_invalid_type_ahead("a sequence");
    if (!in.enter()) return false;
    in.eat();
    bool ok = true;
    bool first = true;
    for (;;) {
      const int r = in.next_element(first);
      if (r <= 0) {
        ok = r == 0;
        break;
      }
      X element{};
      if (!text_read(DefaultReader<X>{}, in, element)) {
        ok = false;
        break;
      }
      out.push_back(std::move(element));
    }
    in.leave();
    const bool closed = in.end_seq();
    in.place_pending();
    return ok && closed;
  }
};

template <Record X>
struct DefaultReader<X> {
  Result<X> read(nlohmann::json&& v) const { return read_record<X>(std::move(v)); }
  bool read_text(JsonTextReader& in, X& out) const { return read_record_text<X>(in, out); }
};

// A text read with the reader's own text form, or through a parsed value.
template <class R, class V>
bool text_read(const R& reader, JsonTextReader& in, V& out) {
  if constexpr (requires { reader.read_text(in, out); }) {
    return reader.read_text(in, out);
  } else {
    nlohmann::json v;
    if (!in.read_value(v)) return false;
    auto r = reader.read(std::move(v));
    if (!r) return in.fail_unplaced(r.error().display());
    out = std::move(*r);
    return true;
  }
}

// ---- the engine ----

// Not constexpr: reaching it while a declaration is evaluated stops the build.
void record_declares_a_key_twice();

template <class T, std::size_t I>
constexpr const auto& field_at() {
  return std::get<I>(kRecordSpec<T>.fields);
}

// Every name of every field (keys and aliases) with its field index, in
// ascending byte order of the names.
template <class T>
inline constexpr auto kNames = []<std::size_t... I>(std::index_sequence<I...>) {
  constexpr std::size_t count = ((1 + field_at<T, I>().alias_count) + ... + 0);
  std::array<std::pair<std::string_view, std::size_t>, count> names{};
  std::size_t n = 0;
  const auto add = [&](const auto& f, std::size_t index) {
    names[n++] = {f.key, index};
    for (std::size_t a = 0; a < f.alias_count; ++a) names[n++] = {f.aliases[a], index};
  };
  (add(field_at<T, I>(), I), ...);
  std::sort(names.begin(), names.end());
  for (std::size_t i = 1; i < count; ++i)
    if (names[i - 1].first == names[i].first) record_declares_a_key_twice();
  return names;
}(std::make_index_sequence<kRecordSpec<T>.size>{});

// The index of the field a key names (exact bytes), or the field count.
template <class T>
constexpr std::size_t identify(std::string_view key) {
  constexpr auto& names = kNames<T>;
  const auto it = std::lower_bound(names.begin(), names.end(), key,
                                   [](const auto& entry, std::string_view k) { return entry.first < k; });
  return it != names.end() && it->first == key ? it->second : kRecordSpec<T>.size;
}

template <class T>
inline constexpr auto kPresence = []<std::size_t... I>(std::index_sequence<I...>) {
  return std::array<Presence, sizeof...(I)>{field_at<T, I>().presence...};
}(std::make_index_sequence<kRecordSpec<T>.size>{});

inline constexpr bool has_default(Presence p) {
  return p == Presence::Defaulted || p == Presence::DefaultedLenient;
}

template <class T>
inline constexpr auto kKeys = []<std::size_t... I>(std::index_sequence<I...>) {
  return std::array<std::string_view, sizeof...(I)>{field_at<T, I>().key...};
}(std::make_index_sequence<kRecordSpec<T>.size>{});

// One instance per reader and member type, shared by the fields that have them.
template <class R, class M>
Result<void> read_into(const R& reader, M& member, nlohmann::json& v, bool lenient) {
  auto r = reader.read(std::move(v));
  if (!r) {
    if (lenient) return {};  // the failure is dropped
    return std::move(r).error();
  }
  member = std::move(*r);
  return {};
}

template <class T, std::size_t I>
Result<void> read_field(T& rec, nlohmann::json& v) {
  constexpr const auto& f = field_at<T, I>();
  return read_into(f.reader, rec.*(f.member), v, f.presence == Presence::DefaultedLenient);
}

template <class T, std::size_t I>
bool read_field_text(JsonTextReader& in, T& rec) {
  constexpr const auto& f = field_at<T, I>();
  if constexpr (f.presence == Presence::DefaultedLenient) {
    nlohmann::json v;
    if (!in.read_value(v)) return false;
    auto r = f.reader.read(std::move(v));
    if (r) rec.*(f.member) = std::move(*r);
    return true;
  } else {
    reader_value_t<std::remove_cvref_t<decltype(f.reader)>> value{};
    if (!text_read(f.reader, in, value)) return false;
    rec.*(f.member) = std::move(value);
    return true;
  }
}

template <class T>
inline constexpr auto kFieldReaders = []<std::size_t... I>(std::index_sequence<I...>) {
  return std::array<Result<void> (*)(T&, nlohmann::json&), sizeof...(I)>{&read_field<T, I>...};
}(std::make_index_sequence<kRecordSpec<T>.size>{});

template <class T>
inline constexpr auto kTextFieldReaders = []<std::size_t... I>(std::index_sequence<I...>) {
  return std::array<bool (*)(JsonTextReader&, T&), sizeof...(I)>{&read_field_text<T, I>...};
}(std::make_index_sequence<kRecordSpec<T>.size>{});

// The key of the first required field not seen, if any.
template <class T, std::size_t N>
const std::string_view* first_missing(const std::array<bool, N>& seen) {
  for (std::size_t i = 0; i < N; ++i)
    if (!seen[i] && kPresence<T>[i] == Presence::Required) return &kKeys<T>[i];
  return nullptr;
}

template <class T>
Result<T> read_elements(nlohmann::json::array_t& elements) {
  constexpr auto& spec = kRecordSpec<T>;
  T rec{};
  std::size_t pos = 0;
  for (std::size_t i = 0; i < spec.size; ++i) {
    if (pos < elements.size()) {
      auto r = kFieldReaders<T>[i](rec, elements[pos++]);
      if (!r) return std::move(r).error();
    } else if (!has_default(kPresence<T>[i])) {
      return invalid_length(i, struct_elements_expected(spec.name, spec.size));
    }
  }
  if (pos < elements.size()) return invalid_length(elements.size(), kFewerElements);
  return rec;
}

template <class T>
bool visit_map_text(JsonTextReader& in, T& rec) {
  constexpr std::size_t N = kRecordSpec<T>.size;
  std::array<bool, N> seen{};
  bool first = true;
  std::string key;
  for (;;) {
    const int r = in.next_key(first, key);
    if (r < 0) return false;
    if (r == 0) break;
    const std::size_t i = identify<T>(key);
    if (i == N) {
      if (!in.colon() || !in.skip_value()) return false;
      continue;
    }
    if (seen[i]) return in.fail_unplaced(duplicate_field_text(kKeys<T>[i]));
    if (!in.colon() || !kTextFieldReaders<T>[i](in, rec)) return false;
    seen[i] = true;
  }
  if (const auto* missing = first_missing<T>(seen)) return in.fail_unplaced(missing_field_text(*missing));
  return true;
}

template <class T>
bool visit_seq_text(JsonTextReader& in, T& rec) {
  constexpr auto& spec = kRecordSpec<T>;
  bool first = true;
  for (std::size_t i = 0; i < spec.size; ++i) {
    const int r = in.next_element(first);
    if (r < 0) return false;
    if (r == 0) {
      if (has_default(kPresence<T>[i])) continue;
      return in.fail_unplaced(invalid_length_text(i, struct_elements_expected(spec.name, spec.size)));
    }
    if (!kTextFieldReaders<T>[i](in, rec)) return false;
  }
  return true;
}

}  // namespace record_detail

// ---- reading from parsed values ----

// The object form over members in the order given (a parsed object yields them
// in ascending byte order of their keys). Members whose key names no field are
// dropped, or moved to `rest` when given, in the order met.
template <Record T, class Members>
Result<T> read_members(Members& members, Leftovers* rest = nullptr) {
  constexpr std::size_t N = kRecordSpec<T>.size;
  T rec{};
  std::array<bool, N> seen{};
  for (auto& [key, value] : members) {
    const std::size_t i = record_detail::identify<T>(key);
    if (i == N) {
      if (rest) rest->emplace_back(key, std::move(value));
      continue;
    }
    if (seen[i]) return duplicate_field(record_detail::kKeys<T>[i]);
    seen[i] = true;
    auto r = record_detail::kFieldReaders<T>[i](rec, value);
    if (!r) return std::move(r).error();
  }
  if (const auto* missing = record_detail::first_missing<T>(seen)) return missing_field(*missing);
  return rec;
}

// A record from a parsed value, which it consumes.
template <Record T>
Result<T> read_record(nlohmann::json&& v) {
  constexpr auto& spec = kRecordSpec<T>;
  if (v.is_object()) return read_members<T>(v.get_ref<nlohmann::json::object_t&>());
  if (v.is_array() && !spec.object_only)
    return record_detail::read_elements<T>(v.get_ref<nlohmann::json::array_t&>());
  return invalid_type(v, struct_expected(spec.name));
}

// A record from a value the caller keeps: the value is copied first.
template <Record T>
Result<T> read_record(const nlohmann::json& v) {
  return read_record<T>(nlohmann::json(v));
}

// Any readable type (a record, std::vector<X>, std::optional<X>, the scalar
// kinds above) from a parsed value, which it consumes.
template <class V>
Result<V> read_value(nlohmann::json&& v) {
  return record_detail::DefaultReader<V>{}.read(std::move(v));
}

template <class V>
Result<V> read_value(const nlohmann::json& v) {
  return read_value<V>(nlohmann::json(v));
}

// A list of records (or other readable values): a JSON array, else
// "invalid type: …, expected a sequence"; the first failing element fails the
// whole list with its own message.
template <class X>
Result<std::vector<X>> read_list(nlohmann::json&& v) {
  return read_value<std::vector<X>>(std::move(v));
}
template <class X>
Result<std::vector<X>> read_list(const nlohmann::json& v) {
  return read_list<X>(nlohmann::json(v));
}

// ---- reading from JSON text ----

// One record at the reader's position; failures carry their line and column.
template <Record T>
bool read_record_text(JsonTextReader& in, T& out) {
  constexpr auto& spec = kRecordSpec<T>;
  const int c = in.skip_ws();
  if (c < 0) return in.fail_at_peek(JsonTextReader::kEofValue);
  bool ok = false;
  bool closed = false;
  if (c == '[' && !spec.object_only) {
    if (!in.enter()) return false;
    in.eat();
    ok = record_detail::visit_seq_text<T>(in, out);
    in.leave();
    closed = in.end_seq();
  } else if (c == '{') {
    if (!in.enter()) return false;
    in.eat();
    ok = record_detail::visit_map_text<T>(in, out);
    in.leave();
    closed = in.end_map();
  } else {
    return in.fail_invalid_type_ahead(struct_expected(spec.name));
  }
  in.place_pending();
  return ok && closed;
}

// Any readable type at the reader's position (optional text, optional record, ...).
template <class V>
bool read_text_value(JsonTextReader& in, V& out) {
  return record_detail::text_read(record_detail::DefaultReader<V>{}, in, out);
}

// A whole text read as V; only white space may follow the value.
template <class V>
Result<V> read_text(std::string_view text) {
  JsonTextReader in(text);
  V out{};
  if (!read_text_value(in, out) || !in.end()) {
    in.place_pending();
    return in.error();
  }
  return out;
}

}  // namespace tolva
