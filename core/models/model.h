#pragma once
// SDK records that JavaScript sees: a plain struct plus one declaration of its
// fields in declared order, each with its JavaScript key, its name in the
// readable form and its member:
//
//   struct OrderDetail {
//     std::optional<std::int32_t> function_type;
//     std::string modified_time;
//   };
//   constexpr auto describe_model(ModelTag<OrderDetail>) {
//     return model<OrderDetail>("OrderDetail",
//         prop("functionType", "function_type", &OrderDetail::function_type),
//         prop("modifiedTime", "modified_time", &OrderDetail::modified_time));
//   }
//
// The declaration sits beside the struct, in its namespace. From it come the
// readable form used by log lines (Name { field: value, ... }, absent values
// as None, present ones as Some(...)) and, in the addon, the JavaScript writer
// and reader (addon/convert/model_js.h): keys in declared order, std::optional
// members optional (an absent value leaves its key out), all others required.
// Member types: std::string, std::int32_t, std::int64_t, double, bool, a
// TOLVA_ENUM enumeration, another declared model, std::vector of those, and
// std::optional of any of them.
#include <cstddef>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>

#include "common/readable.h"

namespace tolva {

template <class T>
struct ModelTag {};

template <class T>
concept Model = requires { describe_model(ModelTag<T>{}); };

template <class T, class M>
struct ModelProp {
  using member_type = M;
  const char* key;        // JavaScript key (a literal: NUL-terminated)
  std::string_view name;  // readable-form name
  M T::*member;
};

template <class T, class... P>
struct ModelSpec {
  std::string_view name;
  std::tuple<P...> props;
  static constexpr std::size_t size = sizeof...(P);
};

template <class T, class M>
constexpr ModelProp<T, M> prop(const char* key, std::string_view name, M T::*member) {
  return {key, name, member};
}

template <class T, class... P>
constexpr ModelSpec<T, P...> model(std::string_view name, P... props) {
  return ModelSpec<T, P...>{name, std::tuple<P...>(props...)};
}

template <Model T>
inline constexpr auto kModelSpec = describe_model(ModelTag<T>{});

// Calls f(prop) for each declared field, in declared order.
template <Model T, class F>
constexpr void for_each_prop(F&& f) {
  std::apply([&](const auto&... p) { (f(p), ...); }, kModelSpec<T>.props);
}

template <Model T>
void append_readable(std::string& out, const T& rec) {
  ReadableRecord form(out, kModelSpec<T>.name);
  for_each_prop<T>([&](const auto& p) { append_readable(form.field(p.name), rec.*(p.member)); });
}

}  // namespace tolva
