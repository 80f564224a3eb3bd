/*
 * Renders the generic error by passing display and readable to whichever alternative it holds; a
 * Failure reads as its source name, then its quoted text in parentheses.
 */
#include "errors/error.h"

#include "common/readable.h"

namespace tolva {

std::string Failure::readable() const {
  // Indexed by Source, so this order must match the enum.
  static const char* const names[] = {"Message", "Json", "Io", "WebSocket", "Channel"};
  std::string out = names[static_cast<int>(source)];
  out += '(';
  append_quoted(out, text);
  out += ')';
  return out;
}

std::string Error::display() const {
  return std::visit([](const auto& e) { return e.display(); }, payload_);
}

std::string Error::readable() const {
  return std::visit([](const auto& e) { return e.readable(); }, payload_);
}

SdkError sdk_error_from_generic(Error e) {
  if (auto* sdk = std::get_if<SdkError>(&e.payload())) return std::move(*sdk);
  // Any other payload becomes OtherError with its display text; a Timeout, for instance, becomes
  // OtherError whose err is "The event waited for never came".
  return SdkError::other(e.display());
}

}  // namespace tolva
