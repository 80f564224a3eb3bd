#pragma once
// Request records are declared once: their name and, in declared order, each
// field's name, member, backend key and way of writing. From that declaration
// the generic code below produces
//   - the readable form  Name { field: value, ... }  (append_readable / readable_form),
//   - the request body: write_fields() puts the fields into a JSON object whose
//     keys stay in byte order and where a key written again replaces the
//     earlier value (body_object() makes a new one),
//   - the masking of secret fields in every log form (readable form and
//     masked_frame_text()).
//
// Declaring a record:
//
//   struct MarginLoanQuota { std::string lino; std::string symb; std::string _mref; };
//   TOLVA_RECORD(MarginLoanQuota,
//                text("lino", &T::lino, "lino"),
//                text("symb", &T::symb, "symb"),
//                text("_mref", &T::_mref, "_mref"));
//
// TOLVA_RECORD_NAMED(Type, "Name", ...) gives a readable name other than the
// type's. Inside the field list `T` is the record type and the field makers
// of RecordDecl are in scope:
//
//   text              text, always written as a JSON string (empty too)
//   text_unless_empty text, left out when empty
//   opt_text          optional text, left out when absent
//   opt_text_or_null  optional text, null when absent
//   i32 / i64         integer, a JSON number
//   opt_i32           optional int32, left out when absent
//   opt_i64_or_null   optional int64, null when absent
//   code              enumeration, the JSON string of its backend code
//   opt_code          optional enumeration, left out when absent
//   opt_code_or_null  optional enumeration, null when absent
//   opt_i32_list      optional list of int32, a JSON array, left out when absent
//   log_only          shown in the readable form, never written to a body
//   flatten           nested record (or optional record) whose keys are written
//                     at the same level; a present value's form is nested
//
// Modifiers: secret(f) shows the value as "***" in every log form (the body
// sent to the broker keeps it); single_only(f) leaves the key out when the
// record is written as a numbered batch item.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/readable.h"
#include "models/enums.h"
#include "requests/codes.h"
#include "requests/json_text.h"

namespace tolva {

template <class R>
struct RecordTraits;  // kName, kFields

template <class R>
concept DeclaredRecord = requires {
  { RecordTraits<R>::kName } -> std::convertible_to<std::string_view>;
  RecordTraits<R>::kFields;
};

namespace field_kind {
struct Text {};
struct TextUnlessEmpty {};
struct OptText {};
struct OptTextOrNull {};
struct I32 {};
struct I64 {};
struct OptI32 {};
struct OptI64OrNull {};
struct Code {};
struct OptCode {};
struct OptCodeOrNull {};
struct OptI32List {};
struct LogOnly {};
struct Flatten {};
}  // namespace field_kind

inline constexpr unsigned kFieldSecret = 1;
inline constexpr unsigned kFieldSingleOnly = 2;

template <class R, class M, class Kind>
struct RequestField {
  using record_type = R;
  using member_type = M;
  using kind = Kind;
  std::string_view name;  // readable form
  M R::*member;
  std::string_view key;  // backend key; unused for LogOnly and Flatten
  unsigned flags = 0;
};

// Field makers, in scope inside TOLVA_RECORD declarations.
template <class R>
struct RecordDecl {
  using T = R;
  using Str = std::string;
  using OptStr = std::optional<std::string>;

  static constexpr RequestField<R, Str, field_kind::Text> text(std::string_view n, Str R::*m, std::string_view k) {
    return {n, m, k};
  }
  static constexpr RequestField<R, Str, field_kind::TextUnlessEmpty> text_unless_empty(std::string_view n, Str R::*m,
                                                                                std::string_view k) {
    return {n, m, k};
  }
  static constexpr RequestField<R, OptStr, field_kind::OptText> opt_text(std::string_view n, OptStr R::*m,
                                                                  std::string_view k) {
    return {n, m, k};
  }
  static constexpr RequestField<R, OptStr, field_kind::OptTextOrNull> opt_text_or_null(std::string_view n, OptStr R::*m,
                                                                                std::string_view k) {
    return {n, m, k};
  }
  static constexpr RequestField<R, std::int32_t, field_kind::I32> i32(std::string_view n, std::int32_t R::*m,
                                                               std::string_view k) {
    return {n, m, k};
  }
  static constexpr RequestField<R, std::int64_t, field_kind::I64> i64(std::string_view n, std::int64_t R::*m,
                                                               std::string_view k) {
    return {n, m, k};
  }
  static constexpr RequestField<R, std::optional<std::int32_t>, field_kind::OptI32> opt_i32(
      std::string_view n, std::optional<std::int32_t> R::*m, std::string_view k) {
    return {n, m, k};
  }
  static constexpr RequestField<R, std::optional<std::int64_t>, field_kind::OptI64OrNull> opt_i64_or_null(
      std::string_view n, std::optional<std::int64_t> R::*m, std::string_view k) {
    return {n, m, k};
  }
  template <HasBackendCodes E>
  static constexpr RequestField<R, E, field_kind::Code> code(std::string_view n, E R::*m, std::string_view k) {
    return {n, m, k};
  }
  template <HasBackendCodes E>
  static constexpr RequestField<R, std::optional<E>, field_kind::OptCode> opt_code(std::string_view n,
                                                                            std::optional<E> R::*m,
                                                                            std::string_view k) {
    return {n, m, k};
  }
  template <HasBackendCodes E>
  static constexpr RequestField<R, std::optional<E>, field_kind::OptCodeOrNull> opt_code_or_null(
      std::string_view n, std::optional<E> R::*m, std::string_view k) {
    return {n, m, k};
  }
  static constexpr RequestField<R, std::optional<std::vector<std::int32_t>>, field_kind::OptI32List> opt_i32_list(
      std::string_view n, std::optional<std::vector<std::int32_t>> R::*m, std::string_view k) {
    return {n, m, k};
  }
  template <class M>
  static constexpr RequestField<R, M, field_kind::LogOnly> log_only(std::string_view n, M R::*m) {
    return {n, m, {}};
  }
  template <class M>
  static constexpr RequestField<R, M, field_kind::Flatten> flatten(std::string_view n, M R::*m) {
    return {n, m, {}};
  }

  template <class M, class K>
  static constexpr RequestField<R, M, K> secret(RequestField<R, M, K> f) {
    static_assert(std::is_same_v<M, Str> || std::is_same_v<M, OptStr>, "only texts are secret");
    f.flags |= kFieldSecret;
    return f;
  }
  template <class M, class K>
  static constexpr RequestField<R, M, K> single_only(RequestField<R, M, K> f) {
    f.flags |= kFieldSingleOnly;
    return f;
  }
};

#define TOLVA_RECORD_NAMED(Type, Name, ...)                           \
  template <>                                                         \
  struct RecordTraits<Type> : ::tolva::RecordDecl<Type> {             \
    static constexpr std::string_view kName = Name;                   \
    static constexpr auto kFields = std::make_tuple(__VA_ARGS__);     \
  }
#define TOLVA_RECORD(Type, ...) TOLVA_RECORD_NAMED(Type, #Type __VA_OPT__(, ) __VA_ARGS__)

namespace detail {

template <class R, class Fn>
constexpr void for_each_declared_field(Fn&& fn) {
  std::apply([&](const auto&... f) { (fn(f), ...); }, RecordTraits<R>::kFields);
}

inline void put(nlohmann::json& obj, std::string_view key, std::string_view suffix, nlohmann::json value) {
  std::string k;
  k.reserve(key.size() + suffix.size());
  k.append(key).append(suffix);
  obj[std::move(k)] = std::move(value);
}

template <class E>
nlohmann::json code_json(E e) {
  return nlohmann::json(std::string(backend_code(e)));
}

template <class T>
struct is_optional : std::false_type {};
template <class T>
struct is_optional<std::optional<T>> : std::true_type {};

}  // namespace detail

// Readable form of a declared record (rules: name, then " { ", the fields
// "name: value" separated by ", ", then " }"; a record without fields is its
// bare name). Secret fields show "***".
template <DeclaredRecord R>
void append_readable(std::string& out, const R& rec) {
  ReadableRecord form(out, RecordTraits<R>::kName);
  detail::for_each_declared_field<R>([&](const auto& f) {
    std::string& o = form.field(f.name);
    if (f.flags & kFieldSecret) {
      o.append("\"***\"");
      return;
    }
    append_readable(o, rec.*(f.member));
  });
}

template <DeclaredRecord R>
void write_fields(nlohmann::json& obj, const R& rec, std::string_view suffix = {});

// Writes a flattened member: a declared record's fields, an optional's value
// when present. Data kinds of their own (such as batch lists) add overloads
// found by argument-dependent lookup.
template <DeclaredRecord R>
void write_flat(nlohmann::json& obj, const R& rec, std::string_view suffix) {
  write_fields(obj, rec, suffix);
}
template <class T>
void write_flat(nlohmann::json& obj, const std::optional<T>& v, std::string_view suffix) {
  if (v) write_flat(obj, *v, suffix);
}

// Writes the fields of `rec` into `obj` in declared order. A non-empty
// `suffix` (a batch item's number) follows every key, and single_only fields
// are left out.
template <DeclaredRecord R>
void write_fields(nlohmann::json& obj, const R& rec, std::string_view suffix) {
  using detail::put;
  detail::for_each_declared_field<R>([&](const auto& f) {
    using K = typename std::decay_t<decltype(f)>::kind;
    if (!suffix.empty() && (f.flags & kFieldSingleOnly)) return;
    const auto& v = rec.*(f.member);
    if constexpr (std::is_same_v<K, field_kind::Text>) {
      put(obj, f.key, suffix, json_string(v));
    } else if constexpr (std::is_same_v<K, field_kind::TextUnlessEmpty>) {
      if (!v.empty()) put(obj, f.key, suffix, json_string(v));
    } else if constexpr (std::is_same_v<K, field_kind::OptText>) {
      if (v) put(obj, f.key, suffix, json_string(*v));
    } else if constexpr (std::is_same_v<K, field_kind::OptTextOrNull>) {
      put(obj, f.key, suffix, v ? json_string(*v) : nlohmann::json(nullptr));
    } else if constexpr (std::is_same_v<K, field_kind::I32> || std::is_same_v<K, field_kind::I64>) {
      put(obj, f.key, suffix, nlohmann::json(v));
    } else if constexpr (std::is_same_v<K, field_kind::OptI32>) {
      if (v) put(obj, f.key, suffix, nlohmann::json(*v));
    } else if constexpr (std::is_same_v<K, field_kind::OptI64OrNull>) {
      put(obj, f.key, suffix, v ? nlohmann::json(*v) : nlohmann::json(nullptr));
    } else if constexpr (std::is_same_v<K, field_kind::Code>) {
      put(obj, f.key, suffix, detail::code_json(v));
    } else if constexpr (std::is_same_v<K, field_kind::OptCode>) {
      if (v) put(obj, f.key, suffix, detail::code_json(*v));
    } else if constexpr (std::is_same_v<K, field_kind::OptCodeOrNull>) {
      put(obj, f.key, suffix, v ? detail::code_json(*v) : nlohmann::json(nullptr));
    } else if constexpr (std::is_same_v<K, field_kind::OptI32List>) {
      if (v) put(obj, f.key, suffix, nlohmann::json(*v));
    } else if constexpr (std::is_same_v<K, field_kind::LogOnly>) {
      // shown in log forms only
    } else if constexpr (std::is_same_v<K, field_kind::Flatten>) {
      write_flat(obj, v, suffix);
    } else {
      static_assert(sizeof(K) == 0, "unknown field kind");
    }
  });
}

// The body object of a record: a new JSON object holding its fields.
template <DeclaredRecord R>
nlohmann::json body_object(const R& rec) {
  nlohmann::json obj = nlohmann::json::object();
  write_fields(obj, rec);
  return obj;
}

// Whether a record (or anything it flattens) declares a secret field.
template <class T>
constexpr bool contains_secrets() {
  if constexpr (detail::is_optional<T>::value) {
    return contains_secrets<typename T::value_type>();
  } else if constexpr (DeclaredRecord<T>) {
    bool any = false;
    detail::for_each_declared_field<T>([&](const auto& f) {
      using F = std::decay_t<decltype(f)>;
      if (f.flags & kFieldSecret) any = true;
      if constexpr (std::is_same_v<typename F::kind, field_kind::Flatten>)
        if (contains_secrets<typename F::member_type>()) any = true;
    });
    return any;
  } else {
    return false;
  }
}

// Replaces, in a body written from `rec`, the value of every secret field with
// "***" (null values stay null).
template <class T>
void mask_secrets(nlohmann::json& body, const T& rec) {
  if constexpr (detail::is_optional<T>::value) {
    if (rec) mask_secrets(body, *rec);
  } else if constexpr (DeclaredRecord<T> && contains_secrets<T>()) {
    detail::for_each_declared_field<T>([&](const auto& f) {
      using F = std::decay_t<decltype(f)>;
      if constexpr (std::is_same_v<typename F::kind, field_kind::Flatten>) {
        mask_secrets(body, rec.*(f.member));
      } else if (f.flags & kFieldSecret) {
        auto it = body.find(std::string(f.key));
        if (it != body.end() && !it->is_null()) *it = "***";
      }
    });
  }
}

// The frame text for log lines: the frame of `header` and `body` with every
// secret value of `rec` shown as "***". For a record without secrets it is the
// frame text itself. The frame sent to the broker is frame_text(header, body).
template <class T>
std::string masked_frame_text(const nlohmann::json& header, const nlohmann::json& body, const T& rec) {
  if constexpr (contains_secrets<T>()) {
    nlohmann::json masked = body;
    mask_secrets(masked, rec);
    return frame_text(header, masked);
  } else {
    return frame_text(header, body);
  }
}

}  // namespace tolva
