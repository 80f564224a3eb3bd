// The JavaScript class CoreSdk: the session as a whole (construction, logins,
// logout, callbacks, market-data endpoints) and the four service objects.
#include <boost/url/parse.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "classes/service_objects.h"
#include "common/channel.h"
#include "common/guarded.h"
#include "connector/event_listener.h"
#include "connector/ws_connector.h"
#include "convert/accounts.h"
#include "errors/sdk_error.h"
#include "logging/log.h"
#include "logging/targets.h"
#include "marketdata/endpoints.h"
#include "napi/classes.h"
#include "runtime/callbacks.h"
#include "session/apikey_auth.h"
#include "session/auth.h"
#include "session/dma_auth.h"
#include "session/event_recovery.h"
#include "session/realtime_token.h"
#include "session/symbol_map_loading.h"
#include "session/tolva_sdk.h"

namespace tolva::js {

// The native object of a CoreSdk. Fields are released in declared order.
struct JsCoreSDK {
  // The JavaScript class name and the native type name, the same pair of constants every class in
  // this addon declares.
  static constexpr const char* kJsName = "CoreSdk";
  static constexpr const char* kNativeName = "JsCoreSDK";

  JsCoreSDK() = default;
  // Copying is deleted because the object owns napi references and the dispatcher; a copy would
  // delete the same references a second time in its own destructor.
  JsCoreSDK(const JsCoreSDK&) = delete;
  JsCoreSDK& operator=(const JsCoreSDK&) = delete;

  // Runs when the JavaScript object is collected or its environment ends,
  // and when construction fails part way: no callback is called any more, the
  // dispatcher thread ends, and the session lives on only while a service
  // object still holds it.
  ~JsCoreSDK() {
    // The registry can still be null when construction failed before it was created, hence the
    // check.
    if (callback_registry) callback_registry->close();
    dispatcher.stop();
    // Only this object's share is dropped; each service object keeps its own until JavaScript can
    // no longer reach it once the reference below is deleted.
    session.reset();
    // A reference is deleted only if it was created, which a failed construction may not have
    // reached, and is then cleared so it is never deleted twice.
    for (napi_ref* ref : {&stock_ref, &accounting_ref, &futopt_ref, &futopt_accounting_ref}) {
      if (*ref) napi_delete_reference(env, *ref);
      *ref = nullptr;
    }
    // The registry goes last; the dispatcher received its own share of it at construction.
    callback_registry.reset();
  }

  // Kept for the destructor, which has no call to take an env from when it deletes the references.
  napi_env env = nullptr;
  // Shared with the four service objects, so the session outlives this object while any of them
  // holds its share.
  SharedSession session;
  // Strong references (count 1) created in build_core_sdk; they keep the service objects alive, so
  // the getters return the same objects for the life of this object.
  napi_ref stock_ref = nullptr;
  napi_ref accounting_ref = nullptr;
  // Shared with the dispatcher; closed by shutdown and by the destructor.
  std::shared_ptr<CallbackRegistry> callback_registry;
  CallbackDispatcher dispatcher;  // the dispatcher thread
  napi_ref futopt_ref = nullptr;
  napi_ref futopt_accounting_ref = nullptr;
};

namespace {

using P = Props<JsCoreSDK>;

// Used when the pong argument is absent or negative, as the pong interval in seconds.
constexpr std::int64_t kDefaultPongIntervalSeconds = 30;
// Used only when the misses argument is absent; a given value, even a negative one, is kept as is.
constexpr std::int64_t kDefaultMaxPongMisses = 2;

// ---------------------------------------------------------------- construction

// A service object of class T holding a share of `session`, kept alive by the
// returned reference (count 1).
template <class T>
napi_ref make_service_object(napi_env env, const SharedSession& session) {
  // The native object gets its session share before it is wrapped, so the JavaScript object never
  // exists without one; the strong reference keeps it alive until the CoreSdk destructor deletes
  // it.
  auto native = std::make_unique<T>();
  native->session = session;
  return make_strong_ref(env, new_native_instance<T>(env, std::move(native)));
}

// The steps run in a fixed order: options are resolved and the URL parsed, the connector connects,
// the event listener thread starts, and only then is the native object filled; a throw after the
// native object exists unwinds through the JsCoreSDK destructor.
std::unique_ptr<JsCoreSDK> build_core_sdk(napi_env env, std::string client_text, std::optional<std::int64_t> pong,
                                          std::optional<std::int64_t> misses, std::optional<std::string> url) {
  // Logging is set up on every construction, before anything here logs.
  log::setup_logging();
  // Callback channel: the connector, the event listener and the dispatcher all get its sender; the
  // dispatcher alone gets the receiver.
  auto [callback_tx, callback_rx] = make_channel<CallbackMessage>();
  // Event channel: the connector and the session get its sender; the listener thread gets the
  // receiver.
  auto [event_tx, event_rx] = make_channel<SdkEvent>();

  // Examples: pong absent or -5 gives 30, 0 gives 0, 15 gives 15; the result is never negative, so
  // the unsigned cast below keeps its value.
  const std::int64_t pong_seconds = pong && *pong >= 0 ? *pong : kDefaultPongIntervalSeconds;
  const std::int64_t max_misses = misses.value_or(kDefaultMaxPongMisses);
  // With no url argument the built-in trading endpoint is used.
  std::string url_text = url ? std::move(*url) : trading_ws_url();
  // Only the URL syntax is checked, and before any connection; a failure throws the ConfigUrlError
  // display text carrying the parser's message.
  if (const auto parsed = boost::urls::parse_uri(url_text); !parsed)
    throw BoundaryError(napi_generic_failure,
                        SdkError::with_text(SdkError::Kind::ConfigUrlError, parsed.error().message()).display());

  ConnectorSettings settings;
  settings.url = std::move(url_text);
  settings.connection.pong_interval =
      ConnectionSettings::pong_interval_from_seconds(static_cast<std::uint64_t>(pong_seconds));
  settings.connection.max_pong_misses = max_misses;
  // The reply timeout is always the default; the constructor takes no argument for it.
  settings.reply_timeout = kDefaultReplyTimeout;
  // callback_tx and event_tx are passed without a move, since both are still needed below for the
  // listener, the session and the dispatcher.
  auto connector = std::make_shared<Guarded<WsConnector>>(std::in_place, std::move(settings), callback_tx, event_tx);
  // The same shares object supplies the listener's logged_in and session_aupt and is handed whole
  // to the session.
  const SessionShares shares = SessionShares::make();

  // The connection is made under the connector lock before any thread starts; on failure its
  // display text is thrown and the connector is released on unwind.
  if (auto connected = connector->lock()->connect(); !connected)
    throw BoundaryError(napi_generic_failure, connected.error().display());

  // The session event listener ends by itself once the session event channel
  // closes, which the release of the session and its connector does.
  try {
    // The thread is detached, so nothing joins it; its context owns the event receiver.
    std::thread(sdk_event_listener,
                ListenerContext{callback_tx, std::move(event_rx), shares.logged_in, shares.session_aupt})
        .detach();
  } catch (const std::system_error& e) {
    LOG_ERROR(log::kCoreSdkTarget, "spawn event listener thread: {}", e.what());
    // The thrown text is fixed; the system error's own text goes only to the log.
    throw BoundaryError(napi_generic_failure, "spawn event listener thread");
  }

  // The native object is built only after the connection and the listener thread succeeded.
  auto native = std::make_unique<JsCoreSDK>();
  native->env = env;
  // The session takes ownership of the connector and of this event sender.
  native->session =
      std::make_shared<Guarded<TolvaSdk>>(std::in_place, std::move(connector), std::move(event_tx),
                                          std::move(client_text), shares);
  // The registry exists before the dispatcher starts, because the dispatcher takes a share of it.
  native->callback_registry = std::make_shared<CallbackRegistry>();
  // The dispatcher takes the callback receiver, the last callback sender (moved) and the registry.
  native->dispatcher =
      start_event_dispatcher(std::move(callback_rx), std::move(callback_tx), native->callback_registry);

  // Each service object gets its own session share and a strong reference, which the getters below
  // read.
  native->stock_ref = make_service_object<JsStock>(env, native->session);
  native->accounting_ref = make_service_object<JsAccounting>(env, native->session);
  native->futopt_ref = make_service_object<JsFutOpt>(env, native->session);
  native->futopt_accounting_ref = make_service_object<JsFutOptAccounting>(env, native->session);
  return native;
}

// Argument 0 is a required string; 1 and 2 are optional integers (pong interval in seconds,
// allowed pong misses); 3 is an optional URL. All are read before anything is built, so a bad
// argument throws with nothing started.
std::unique_ptr<JsCoreSDK> construct(Call<JsCoreSDK>& c) {
  std::string client_text = c.string(0);
  const std::optional<std::int64_t> pong = c.optional_i64(1);
  const std::optional<std::int64_t> misses = c.optional_i64(2);
  std::optional<std::string> url = c.optional_string(3);
  return build_core_sdk(c.env(), std::move(client_text), pong, misses, std::move(url));
}

// Stops callbacks without ending the session: the session and the service objects stay in place,
// but no callback runs afterwards; the destructor closes and stops again later.
napi_value shutdown(Call<JsCoreSDK>& c) {
  JsCoreSDK& self = c.self();
  self.callback_registry->close();
  self.dispatcher.stop();
  return make_undefined(c.env());
}

// ---------------------------------------------------------------- service objects

napi_value service_object(napi_env env, napi_ref ref) {
  // A failed status and an empty value both end in the same error text.
  napi_value value = nullptr;
  check(napi_get_reference_value(env, ref, &value), "Failed to get napi reference value");
  if (value == nullptr) throw BoundaryError(napi_generic_failure, "Failed to get napi reference value");
  return value;
}

// Each getter returns the object made at construction, so every read yields the same JavaScript
// object.
napi_value stock(Call<JsCoreSDK>& c) { return service_object(c.env(), c.self().stock_ref); }
napi_value accounting(Call<JsCoreSDK>& c) { return service_object(c.env(), c.self().accounting_ref); }
napi_value futopt(Call<JsCoreSDK>& c) { return service_object(c.env(), c.self().futopt_ref); }
napi_value futopt_accounting(Call<JsCoreSDK>& c) { return service_object(c.env(), c.self().futopt_accounting_ref); }

// ---------------------------------------------------------------- callbacks

template <CallbackKind K>
napi_value set_callback(Call<JsCoreSDK>& c) {
  // One instantiation per CallbackKind; K picks the registry slot and the argument goes to
  // CallbackHandle::create as given.
  auto handle = CallbackHandle::create(c.env(), c.arg(0));
  c.self().callback_registry->set(c.env(), K, std::move(handle));
  return make_undefined(c.env());
}

// ---------------------------------------------------------------- logins and logout

using AccountsResult = SdkResult<std::vector<Account>>;

// The view points into text, so it is valid only while that optional lives; the login lambdas
// capture their locals by reference, which keeps them alive through the call.
std::optional<std::string_view> view_of(const std::optional<std::string>& text) {
  return text ? std::optional<std::string_view>(*text) : std::nullopt;
}

// Every login: the session operation under the session lock; on success the
// symbol maps are loaded (each load under the lock taken for it alone; their
// failures change nothing here) and every callback keeps the event loop alive
// again; the accounts return inside the result object, a failure as its text.
template <class Login>
napi_value run_login(napi_env env, JsCoreSDK& self, Login&& login) {
  // The immediately invoked lambda scopes the lock guard, so the session lock is released before
  // load_symbol_maps takes it again.
  Result<std::vector<Account>> accounts = [&] {
    auto sdk = self.session->lock();
    return login(*sdk);
  }();
  // On failure nothing else happens: no symbol maps are loaded and the callbacks' hold on the
  // event loop is unchanged; the result object carries isSuccess false and the error text.
  if (!accounts) return sdk_result_accounts_to_js(env, AccountsResult::failure(accounts.error()));
  load_symbol_maps(self.session);
  // Paired with logout, which sets it back to false.
  self.callback_registry->set_referenced(env, true);
  return sdk_result_accounts_to_js(env, AccountsResult::success(std::move(*accounts)));
}

// Arguments: personal id, password, certificate path and an optional certificate password, all
// read before the session lock is taken.
napi_value login_method(Call<JsCoreSDK>& c) {
  const std::string personal_id = c.string(0);
  const std::string password = c.string(1);
  const std::string cert_path = c.string(2);
  const std::optional<std::string> cert_password = c.optional_string(3);
  return run_login(c.env(), c.self(), [&](TolvaSdk& sdk) {
    return tolva::login(sdk, personal_id, password, cert_path, view_of(cert_password));
  });
}

// Same layout as login, with an API key in place of the password.
napi_value apikey_login_method(Call<JsCoreSDK>& c) {
  const std::string personal_id = c.string(0);
  const std::string api_key = c.string(1);
  const std::string cert_path = c.string(2);
  const std::optional<std::string> cert_password = c.optional_string(3);
  return run_login(c.env(), c.self(), [&](TolvaSdk& sdk) {
    return apikey_login(sdk, personal_id, api_key, cert_path, view_of(cert_password));
  });
}

// Two arguments only; no certificate is read.
napi_value dma_login_method(Call<JsCoreSDK>& c) {
  const std::string personal_id = c.string(0);
  const std::string password = c.string(1);
  return run_login(c.env(), c.self(), [&](TolvaSdk& sdk) { return dma_login(sdk, personal_id, password); });
}

// Same as dmaLogin, with an API key in place of the password.
napi_value apikey_dma_login_method(Call<JsCoreSDK>& c) {
  const std::string personal_id = c.string(0);
  const std::string api_key = c.string(1);
  return run_login(c.env(), c.self(), [&](TolvaSdk& sdk) { return apikey_dma_login(sdk, personal_id, api_key); });
}

napi_value logout_method(Call<JsCoreSDK>& c) {
  JsCoreSDK& self = c.self();
  // The lock guard is a temporary, held only for the logout call.
  tolva::logout(*self.session->lock());
  self.callback_registry->set_referenced(c.env(), false);
  // JavaScript gets true whenever this point is reached, whatever tolva::logout returned.
  return make_bool(c.env(), true);
}

// ---------------------------------------------------------------- event recovery

napi_value recover_event_data_method(Call<JsCoreSDK>& c) {
  // Unlike the market-data methods, a failure comes back in the result object (isSuccess false)
  // instead of being thrown.
  JsCoreSDK& self = c.self();
  auto events = [&] {
    auto sdk = self.session->lock();
    return recover_event_data(*sdk);
  }();
  return sdk_result_to_js(c.env(), SdkResult<std::vector<RecoverEventData>>::from(std::move(events)));
}

// ---------------------------------------------------------------- market data

// The token of the built-in market-data service; the session lock is held
// for the whole exchange. A failure is thrown with its display text.
napi_value exchange_realtime_token_method(Call<JsCoreSDK>& c) {
  JsCoreSDK& self = c.self();
  Result<std::string> token = [&] {
    auto sdk = self.session->lock();
    return exchange_realtime_token(*sdk);
  }();
  // A failure throws, unlike the logins and recoverEventData, which report it in the result
  // object.
  if (!token) throw BoundaryError(napi_generic_failure, token.error().display());
  return make_string(c.env(), *token);
}

// The mode text is passed on as given; realtime_ws_url decides, under the session lock, which
// modes it accepts.
napi_value realtime_ws_url_method(Call<JsCoreSDK>& c) {
  const std::string mode = c.string(0);
  Result<std::string> url = [&] {
    auto sdk = c.self().session->lock();
    return realtime_ws_url(*sdk, mode);
  }();
  if (!url) throw BoundaryError(napi_generic_failure, url.error().display());
  return make_string(c.env(), *url);
}

// The innerSet* entries and setOnFilled/setOnFutoptFilled all register callbacks through
// set_callback with one argument; the four getters expose the service objects.
const ClassRegistration<JsCoreSDK> kCoreSdk{
    P::getter("accounting", accounting),
    P::method("apikeyDmaLogin", 2, apikey_dma_login_method),
    P::method("apikeyLogin", 4, apikey_login_method),
    P::constructor(construct, 4),
    P::method("dmaLogin", 2, dma_login_method),
    P::method("exchangeRealtimeToken", 0, exchange_realtime_token_method),
    P::getter("futopt", futopt),
    P::getter("futoptAccounting", futopt_accounting),
    P::method("innerSetOnEvent", 1, set_callback<CallbackKind::Event>),
    P::method("innerSetOnFutoptOrder", 1, set_callback<CallbackKind::FutOptOrder>),
    P::method("innerSetOnFutoptOrderChanged", 1, set_callback<CallbackKind::FutOptOrderChanged>),
    P::method("innerSetOnOrder", 1, set_callback<CallbackKind::Order>),
    P::method("innerSetOnOrderChanged", 1, set_callback<CallbackKind::OrderChanged>),
    P::method("login", 4, login_method),
    P::method("logout", 0, logout_method),
    P::method("realtimeWsUrl", 1, realtime_ws_url_method),
    P::method("recoverEventData", 0, recover_event_data_method),
    P::method("setOnFilled", 1, set_callback<CallbackKind::Filled>),
    P::method("setOnFutoptFilled", 1, set_callback<CallbackKind::FutOptFilled>),
    P::method("shutdown", 0, shutdown),
    P::getter("stock", stock),
};

}  // namespace
}  // namespace tolva::js
