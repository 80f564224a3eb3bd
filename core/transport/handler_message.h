#pragma once
// HandlerMessage: what a connection's reader and ping schedule hand to the
// incoming-message handler thread.
#include <string>
#include <utility>

namespace tolva {

struct HandlerMessage {
  enum class Kind {
    Text,        // one incoming text (a binary message arrives as lossy UTF-8)
    PongMissed,  // a ping interval passed without any incoming message
    Shutdown,    // the connection ended, or too many pongs were missed
  };
  Kind kind = Kind::Text;
  std::string text;  // Text only

  static HandlerMessage make_text(std::string t) { return {Kind::Text, std::move(t)}; }
  static HandlerMessage pong_missed() { return {Kind::PongMissed, {}}; }
  static HandlerMessage shutdown() { return {Kind::Shutdown, {}}; }
  bool operator==(const HandlerMessage&) const = default;
};

}  // namespace tolva
