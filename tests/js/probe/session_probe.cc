// Probes of the account object, the optional-argument readers and the reply
// wait of the service classes.
#include <atomic>
#include <chrono>
#include <thread>

#include "convert/accounts.h"
#include "probe.h"
#include "runtime/service_session.h"

namespace tolva::probe {
namespace session_probe {

using namespace std::chrono_literals;

// js_to_account, written back with account_to_js.
napi_value account_round_trip(napi_env env, const Args& a) {
  return js::account_to_js(env, js::js_to_account(env, a[0]));
}

// A login result from JSON {isSuccess, data?: [[name, branchNo, account, accountType]...], message?}.
napi_value accounts_result(napi_env env, const Args& a) {
  const nlohmann::json in = parse_json_arg(env, a[0]);
  js::SdkResult<std::vector<Account>> r;
  r.is_success = in.at("isSuccess").get<bool>();
  if (in.contains("data")) {
    r.data.emplace();
    for (const auto& row : in.at("data"))
      r.data->push_back(Account{row.at(1).get<std::string>(), row.at(2).get<std::string>(),
                                row.at(3).get<std::string>(), row.at(0).get<std::string>()});
  }
  if (in.contains("message")) r.message = in.at("message").get<std::string>();
  return js::sdk_result_accounts_to_js(env, r);
}

// An optional reader by name: `null` for absent, else the value read.
napi_value read_optional_by_name(napi_env env, const Args& a) {
  const std::string reader = js::read_string(env, a[0]);
  const auto out = [&](const auto& v) -> napi_value {
    if (!v) return js::make_null(env);
    using V = std::decay_t<decltype(*v)>;
    if constexpr (std::is_enum_v<V>) return js::make_enum(env, *v);
    else return js::value_to_js(env, *v);
  };
  if (reader == "string") return out(js::read_optional_string(env, a[1]));
  if (reader == "i64") return out(js::read_optional_i64(env, a[1]));
  if (reader == "bool") return out(js::read_optional_bool(env, a[1]));
  if (reader == "HistoryStatus") return out(js::read_optional_enum<HistoryStatus>(env, a[1]));
  if (reader == "ConditionStatus") return out(js::read_optional_enum<ConditionStatus>(env, a[1]));
  if (reader == "MarketType") return out(js::read_optional_enum<MarketType>(env, a[1]));
  throw js::BoundaryError(napi_invalid_arg, "no reader " + reader);
}

// Connects a session to `url`, sends operation `oprn` with send_then_wait and
// reports {ok, reply | message, lockedDuringWait}: whether another thread
// could take the session lock while the call waited for its reply.
napi_value send_then_wait_probe(napi_env env, const Args& a) {
  const std::string url = js::read_string(env, a[0]);
  const std::string oprn = js::read_string(env, a[1]);
  auto [callback_tx, callback_rx] = make_channel<CallbackMessage>();
  auto [event_tx, event_rx] = make_channel<SdkEvent>();
  ConnectorSettings settings;
  settings.url = url;
  settings.handler_start_delay = 0ms;
  settings.connection.first_ping_delay = 1h;
  auto connector = std::make_shared<Guarded<WsConnector>>(std::in_place, settings, callback_tx, event_tx);
  if (auto connected = connector->lock()->connect(); !connected)
    throw js::BoundaryError(napi_generic_failure, connected.error().display());
  const auto registry = connector->lock()->registry();
  SharedSession session =
      std::make_shared<Guarded<TolvaSdk>>(std::in_place, connector, event_tx, "probe", SessionShares::make());

  std::atomic<bool> done{false};
  std::atomic<bool> locked_during_wait{false};
  std::thread other([&] {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (registry->size() == 0 && !done.load() && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(1ms);
    auto held = session->lock();
    locked_during_wait.store(!done.load());
  });
  const Account body{"6460", "1234567", "stock", "probe"};
  Result<nlohmann::json> reply = js::send_then_wait(session, [&](TolvaSdk& sdk) {
    return sdk.connector()->lock()->call_pending(CallDescription{oprn, std::nullopt, false}, body);
  });
  done.store(true);
  other.join();

  js::ObjectWriter out(env);
  out.set_bool("ok", reply.ok());
  if (reply) out.set_string("reply", reply->dump());
  else out.set_string("message", reply.error().display());
  out.set_bool("lockedDuringWait", locked_during_wait.load());
  return out.value();
}

// Loads the PKCS#12 file (path, password, personal id) and signs the body
// given as JSON text as order actions are signed; returns the signed body's
// JSON text, or throws the loader's display text.
napi_value sign_with_certificate(napi_env env, const Args& a) {
  const std::string path = js::read_string(env, a[0]);
  const std::string password = js::read_string(env, a[1]);
  const std::string personal_id = js::read_string(env, a[2]);
  nlohmann::json body = parse_json_arg(env, a[3]);
  auto holder = load_certificate(path, password, personal_id);
  if (!holder) throw js::BoundaryError(napi_generic_failure, holder.error().display());
  if (auto signed_ok = sign_request(body, **holder); !signed_ok)
    throw js::BoundaryError(napi_generic_failure, signed_ok.error().display());
  return js::make_string(env, body.dump());
}

const Registration kSession{
    {"accountRoundTrip", 1, account_round_trip},
    {"accountsResult", 1, accounts_result},
    {"readOptional", 2, read_optional_by_name},
    {"sendThenWait", 2, send_then_wait_probe},
    {"signWithCertificate", 4, sign_with_certificate},
};

}  // namespace session_probe
}  // namespace tolva::probe
