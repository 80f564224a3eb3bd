#pragma once
// A backend operation is one short declaration: its operation code (`_oprn`),
// its optional interface code (`_intf`), whether its body is signed, and its
// form, bound to the body record it sends:
//
//   inline constexpr WaitOperation<AuthenticatePhase2> kAuthenticatePhase2{"AthMFAAUTHN", std::nullopt, false};
//   inline constexpr PendingOperation<Command<FutOptPlaceOrderRequest>> kFutOptPlaceOrder{"SetXBFTXOrd", "ICPXBF", true};
//
// call(connector, op, body) then runs the one call sequence of the connector:
// a WaitOperation gives the status-checked reply, a PendingOperation the
// PendingReply to wait on after the session's lock is released.
#include <optional>
#include <string_view>

namespace tolva {

enum class CallForm {
  AndWait,  // send, wait for the reply, check its status
  Pending,  // send and hand back the pending reply
};

// What an operation fixes, apart from its body record and form.
struct CallDescription {
  std::string_view oprn;
  std::optional<std::string_view> intf;
  bool sign = false;
};

template <class Body, CallForm Form>
struct Operation {
  using body_type = Body;
  static constexpr CallForm form = Form;
  std::string_view oprn;
  std::optional<std::string_view> intf;
  bool sign = false;

  constexpr CallDescription description() const { return {oprn, intf, sign}; }
};

template <class Body>
using WaitOperation = Operation<Body, CallForm::AndWait>;
template <class Body>
using PendingOperation = Operation<Body, CallForm::Pending>;

}  // namespace tolva
