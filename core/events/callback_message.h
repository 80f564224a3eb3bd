#pragma once
// CallbackMessage: the item of the callback channel, which the event
// dispatcher hands to the JavaScript callback of the message's slot. Kinds
// 0..5 carry an order notification's record and its optional message text;
// kind 6 carries a session event.
#include <utility>
#include <variant>

#include "events/sdk_event.h"
#include "orders/notifications.h"

namespace tolva {

// The callback slot of a message; the numbers are the slots.
enum class CallbackKind : int {
  Order = 0,
  OrderChanged = 1,
  Filled = 2,
  FutOptOrder = 3,
  FutOptOrderChanged = 4,
  FutOptFilled = 5,
  Event = 6,
};

struct CallbackMessage {
  // The alternative's index is the kind.
  using Payload = std::variant<Notification<OrderResult>, Notification<OrderResult>, Notification<FilledData>,
                               Notification<FutOptOrderResult>, Notification<FutOptOrderResult>,
                               Notification<FutOptFilledData>, SdkEvent>;
  Payload payload;

  CallbackKind kind() const { return static_cast<CallbackKind>(payload.index()); }
  int slot() const { return static_cast<int>(payload.index()); }

  static CallbackMessage order(Notification<OrderResult> n) { return make<0>(std::move(n)); }
  static CallbackMessage order_changed(Notification<OrderResult> n) { return make<1>(std::move(n)); }
  static CallbackMessage filled(Notification<FilledData> n) { return make<2>(std::move(n)); }
  static CallbackMessage futopt_order(Notification<FutOptOrderResult> n) { return make<3>(std::move(n)); }
  static CallbackMessage futopt_order_changed(Notification<FutOptOrderResult> n) { return make<4>(std::move(n)); }
  static CallbackMessage futopt_filled(Notification<FutOptFilledData> n) { return make<5>(std::move(n)); }
  static CallbackMessage event(SdkEvent e) { return make<6>(std::move(e)); }

  // The payload of kind K (its index): std::get<K>(payload).
  template <std::size_t K>
  const auto& get() const { return std::get<K>(payload); }
  // The event of a kind 6 message, else nullptr.
  const SdkEvent* as_event() const { return std::get_if<6>(&payload); }

 private:
  template <std::size_t K, class T>
  static CallbackMessage make(T&& v) {
    return CallbackMessage{Payload(std::in_place_index<K>, std::forward<T>(v))};
  }
};

}  // namespace tolva
