#pragma once
// Error: the generic error value. It carries exactly one error (an SdkError, a
// nested error, Timeout, ConnectionClosed or a failure of a library with its
// message); its display text is that of the error it carries.
#include <string>
#include <type_traits>
#include <variant>

#include "errors/nested_errors.h"
#include "errors/sdk_error.h"

namespace tolva {

// A failure reported by a library or by the SDK as a plain message.
struct Failure {
  enum class Source { Message, Json, Io, WebSocket, Channel };
  Source source = Source::Message;
  std::string text;

  std::string display() const { return text; }
  std::string readable() const;
  bool operator==(const Failure&) const = default;
};

class Error {
 public:
  using Payload = std::variant<SdkError, CertificateError, DmaSettingError, OrderParamError, ContractParamError,
                               FutOptSymbolError, Timeout, ConnectionClosed, Failure>;

  template <class E>
  static constexpr bool carries = std::is_constructible_v<Payload, E> &&
                                  !std::is_same_v<std::decay_t<E>, Error> &&
                                  !std::is_same_v<std::decay_t<E>, Payload>;

  template <class E, class = std::enable_if_t<carries<std::decay_t<E>>>>
  Error(E&& e) : payload_(std::forward<E>(e)) {}  // NOLINT: implicit by design

  static Error message(std::string text) { return Failure{Failure::Source::Message, std::move(text)}; }
  static Error json(std::string text) { return Failure{Failure::Source::Json, std::move(text)}; }
  static Error io(std::string text) { return Failure{Failure::Source::Io, std::move(text)}; }
  static Error websocket(std::string text) { return Failure{Failure::Source::WebSocket, std::move(text)}; }
  static Error channel(std::string text) { return Failure{Failure::Source::Channel, std::move(text)}; }

  std::string display() const;
  std::string readable() const;

  template <class E>
  bool is() const noexcept { return std::holds_alternative<E>(payload_); }
  template <class E>
  const E* get() const noexcept { return std::get_if<E>(&payload_); }
  bool is_sdk(SdkError::Kind k) const noexcept {
    const auto* e = get<SdkError>();
    return e && e->kind == k;
  }
  const Payload& payload() const noexcept { return payload_; }
  Payload& payload() noexcept { return payload_; }

  bool operator==(const Error&) const = default;

 private:
  Payload payload_;
};

// The SdkError an error value carries, or OtherError with its display text.
SdkError sdk_error_from_generic(Error e);

}  // namespace tolva
