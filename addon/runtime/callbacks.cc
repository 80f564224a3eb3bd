/*
 * Moves callback messages from the dispatcher thread onto the JavaScript thread. The dispatcher
 * calls CallbackRegistry::dispatch with each batch, which splits it into runs of one slot and
 * hands each run to that slot's CallbackHandle. The handle queues the run as one heap vector on
 * its thread-safe function, and on the JavaScript thread call_js_callback owns that vector and
 * calls the function once per message. The registry mutex orders set, clear and dispatch, while
 * each handle's aborted flag, set by finalize, stops later calls and the release from touching a
 * destroyed thread-safe function.
 */
#include "runtime/callbacks.h"

#include <exception>
#include <string_view>
#include <system_error>
#include <type_traits>
#include <utility>

#include "convert/orders.h"
#include "logging/log.h"
#include "logging/targets.h"
#include "napi/boundary.h"
#include "napi/values.h"

namespace tolva::js {
namespace {

constexpr char kTsfnResourceName[] = "napi_rs_threadsafe_function";
constexpr std::string_view kDispatcherThreadName = "tolva_event_listener";
constexpr std::string_view kCallbackRefusedText = "Call JavaScript callback failed in threadsafe function";

// The arguments of one callback call: (null, value), or (error) for a fill
// that carries a status text. Throws BoundaryError when a value cannot be made.
std::size_t callback_arguments(napi_env env, CallbackMessage& message, napi_value (&argv)[2]) {
  // std::visit picks the branch by the payload's type at compile time; every branch fills argv and
  // returns how many of its slots the call passes.
  return std::visit(
      [&](auto& payload) -> std::size_t {
        using P = std::decay_t<decltype(payload)>;
        if constexpr (std::is_same_v<P, SdkEvent>) {
          napi_value pair = make_array(env, 2);
          set_element(env, pair, 0, make_string(env, payload.code()));
          set_element(env, pair, 1, make_string(env, payload.message()));
          argv[0] = make_null(env);
          argv[1] = pair;
          return 2;
        } else if constexpr (std::is_same_v<P, Notification<OrderResult>> ||
                             std::is_same_v<P, Notification<FutOptOrderResult>>) {
          using R = decltype(payload.record);
          // An order notification that carries a message is still passed as a value, not an error:
          // a message present gives isSuccess false with that text in the result object.
          const bool ok = !payload.message.has_value();
          SdkResult<R> result{ok, std::move(payload.record), std::move(payload.message)};
          argv[0] = make_null(env);
          if constexpr (std::is_same_v<R, OrderResult>)
            argv[1] = sdk_result_order_to_js(env, result);
          else
            argv[1] = sdk_result_futopt_order_to_js(env, result);
          return 2;
        } else {
          // The remaining payloads are fills; one with a status text goes out as the single error
          // argument, and the returned 1 makes the caller pass only argv[0].
          if (payload.message) {
            argv[0] = js_error_value(env, BoundaryError(napi_generic_failure, std::move(*payload.message)));
            if (argv[0] == nullptr) throw BoundaryError(napi_generic_failure, "Failed to create a JavaScript error");
            return 1;
          }
          argv[0] = make_null(env);
          if constexpr (std::is_same_v<P, Notification<FilledData>>)
            argv[1] = filled_data_to_napi(env, payload.record);
          else
            argv[1] = futopt_filled_to_napi(env, payload.record);
          return 2;
        }
      },
      message.payload);
}

// Raises `error` as an uncaught exception of the process.
void raise_uncaught(napi_env env, napi_value error) {
  // napi_fatal_exception hands the error to the process's uncaught-exception handling; when that
  // fails, or no error exists, only the log line records it.
  if (error == nullptr || napi_fatal_exception(env, error) != napi_ok)
    LOG_ERROR(log::kCallbackTarget, "an exception of a JavaScript callback could not be raised");
}

// One call of the function with one message's value.
void call_js_callback_once(napi_env env, napi_value function, CallbackMessage* message) {
  napi_value argv[2] = {nullptr, nullptr};
  std::size_t argc = 0;
  try {
    // A value that cannot be built, for example when set_element fails, becomes an error argument,
    // so the callback still hears about the message.
    argc = callback_arguments(env, *message, argv);
  } catch (const BoundaryError& e) {
    argv[0] = js_error_value(env, e);
    argc = 1;
  } catch (const std::exception& e) {
    argv[0] = js_error_value(env, BoundaryError(napi_generic_failure, e.what()));
    argc = 1;
  }
  // argv[0] still null means neither the value nor an error object could be made; any pending
  // exception is cleared so the next message's call starts with none pending.
  if (argv[0] == nullptr) {
    LOG_ERROR(log::kCallbackTarget, "a callback value of slot {} could not be made: the call is dropped",
              message->slot());
    clear_pending_exception(env);
    return;
  }

  napi_value undefined = nullptr;
  napi_value result = nullptr;
  napi_status s = napi_get_undefined(env, &undefined);
  // The function is called with undefined as its receiver; napi_pending_exception means the
  // callback itself threw.
  if (s == napi_ok) s = napi_call_function(env, undefined, function, argc, argv, &result);
  if (s == napi_ok) return;
  napi_value error = nullptr;
  if (s == napi_pending_exception) {
    // Taking and clearing the callback's exception keeps it from staying pending, which would make
    // the next message's Node-API calls fail.
    napi_get_and_clear_last_exception(env, &error);
  } else {
    // For any other failure status a pending exception is cleared first, because Node-API refuses
    // to create the new error object while one is pending.
    clear_pending_exception(env);
    error = js_error_value(env, BoundaryError(s, std::string(kCallbackRefusedText)));
  }
  raise_uncaught(env, error);
}

// Runs on the JavaScript thread for each queued batch (and, with env null,
// for batches still queued when the environment goes away: they are dropped).
// Each message gets its own call, in order, each in a handle scope of its
// own; an exception thrown by one call is raised as uncaught and the calls
// of the messages after it still happen.
void call_js_callback(napi_env env, napi_value function, void* /*context*/, void* data) {
  // Taking ownership before the early return frees the vector that CallbackHandle::call allocated
  // on every path, including teardown with env null.
  std::unique_ptr<std::vector<CallbackMessage>> messages(static_cast<std::vector<CallbackMessage>*>(data));
  if (env == nullptr || function == nullptr || !messages) return;
  for (CallbackMessage& message : *messages) {
    napi_handle_scope scope = nullptr;
    // Handles made for one message are freed before the next; if the scope cannot be opened the
    // call still runs, unscoped.
    const bool scoped = napi_open_handle_scope(env, &scope) == napi_ok;
    call_js_callback_once(env, function, &message);
    if (scoped) napi_close_handle_scope(env, scope);
  }
}

}  // namespace

// ---------------------------------------------------------------- CallbackHandle

std::shared_ptr<CallbackHandle> CallbackHandle::create(napi_env env, napi_value function) {
  // The constructor is private, so the handle is built with new rather than std::make_shared.
  std::shared_ptr<CallbackHandle> handle(new CallbackHandle());
  napi_value name = nullptr;
  check(napi_create_string_utf8(env, kTsfnResourceName, NAPI_AUTO_LENGTH, &name), {});
  // A heap weak_ptr is the finalize context so the thread-safe function never keeps the handle
  // alive; finalize deletes it, or the failure branch does when no finalize will ever run.
  auto* weak = new std::weak_ptr<CallbackHandle>(handle);
  // No limit on queued calls: a busy JavaScript thread delays notifications,
  // it never loses them.
  const napi_status s = napi_create_threadsafe_function(env, function, nullptr, name, 0, 1, weak,
                                                        &CallbackHandle::finalize, nullptr, &call_js_callback,
                                                        &handle->tsfn_);
  if (s != napi_ok) {
    delete weak;
    // Clearing tsfn_ keeps the destructor, run as `handle` unwinds during the throw, from
    // releasing a function that was never made.
    handle->tsfn_ = nullptr;
    throw BoundaryError(s, {});
  }
  return handle;
}

// Node-API destroys the thread-safe function after its last release, or when
// the environment goes away; from then on the handle must not touch it.
void CallbackHandle::finalize(napi_env, void* data, void*) {
  // If the handle is already gone, lock() fails and there is no flag to set; the weak_ptr is freed
  // either way.
  std::unique_ptr<std::weak_ptr<CallbackHandle>> weak(static_cast<std::weak_ptr<CallbackHandle>*>(data));
  if (auto handle = weak->lock()) {
    std::unique_lock lock(handle->aborted_mu_);
    handle->aborted_ = true;
  }
}

CallbackHandle::~CallbackHandle() {
  if (tsfn_ == nullptr) return;
  // The shared lock excludes finalize's exclusive lock, so aborted_ cannot flip between the check
  // and the release.
  std::shared_lock lock(aborted_mu_);
  if (!aborted_) napi_release_threadsafe_function(tsfn_, napi_tsfn_release);
}

napi_status CallbackHandle::call(std::vector<CallbackMessage> messages) {
  // Shared locking lets call and set_referenced run together while still excluding finalize.
  std::shared_lock lock(aborted_mu_);
  if (aborted_) return napi_closing;
  auto* data = new std::vector<CallbackMessage>(std::move(messages));
  // On napi_ok the vector belongs to call_js_callback; on any refusal, such as napi_closing, it is
  // freed here.
  const napi_status s = napi_call_threadsafe_function(tsfn_, data, napi_tsfn_nonblocking);
  if (s != napi_ok) delete data;
  return s;
}

napi_status CallbackHandle::set_referenced(napi_env env, bool referenced) {
  std::shared_lock lock(aborted_mu_);
  // referenced_ starts true because create makes a referenced function; a request for the current
  // state skips Node-API, so two unrefs in a row call it once.
  if (aborted_ || referenced_.load() == referenced) return napi_ok;
  const napi_status s =
      referenced ? napi_ref_threadsafe_function(env, tsfn_) : napi_unref_threadsafe_function(env, tsfn_);
  // The state is recorded only on success, so a failed change can be retried.
  if (s == napi_ok) referenced_.store(referenced);
  return s;
}

// ---------------------------------------------------------------- CallbackRegistry

void CallbackRegistry::set(napi_env env, CallbackKind kind, std::shared_ptr<CallbackHandle> handle) {
  {
    std::lock_guard lock(mu_);
    // After close a newly set function is unreferenced first, so it does not keep the event loop
    // alive.
    if (closed_ && handle) (void)handle->set_referenced(env, false);
    // The swap leaves the earlier handle in the local, destroyed after the lock scope ends, so its
    // Node-API release runs outside mu_.
    std::swap(slots_[static_cast<std::size_t>(kind)], handle);
  }
  // `handle` now holds the earlier function, released here.
}

void CallbackRegistry::close() {
  {
    std::lock_guard lock(mu_);
    // closed_ is set before the slots are emptied, so a set racing with close already sees it and
    // unreferences its function.
    closed_ = true;
  }
  clear();
}

void CallbackRegistry::clear() {
  std::array<std::shared_ptr<CallbackHandle>, kSlots> taken;
  {
    std::lock_guard lock(mu_);
    // Swapping into a local and resetting outside the lock keeps the handles' destructors off mu_.
    taken.swap(slots_);
  }
  for (auto& h : taken) h.reset();
}

void CallbackRegistry::set_referenced(napi_env env, bool referenced) {
  std::lock_guard lock(mu_);
  // A closed registry refuses to re-reference, while unreferencing is still carried out.
  if (closed_ && referenced) return;
  for (const auto& h : slots_) {
    if (!h) continue;
    if (const napi_status s = h->set_referenced(env, referenced); s != napi_ok) throw BoundaryError(s, {});
  }
}

void CallbackRegistry::dispatch(std::vector<CallbackMessage>& batch) {
  std::lock_guard lock(mu_);
  // Only neighbouring messages are grouped, so order is kept: slots 2, 2, 5, 2 give three queued
  // calls of two, one and one messages.
  for (std::size_t begin = 0; begin < batch.size();) {
    const int slot = batch[begin].slot();
    std::size_t end = begin + 1;
    while (end < batch.size() && batch[end].slot() == slot) ++end;
    const auto& handle = slots_[static_cast<std::size_t>(slot)];
    if (handle) {
      // The run's messages are moved out of the batch; those of an empty slot stay unsent.
      std::vector<CallbackMessage> run(std::make_move_iterator(batch.begin() + static_cast<std::ptrdiff_t>(begin)),
                                       std::make_move_iterator(batch.begin() + static_cast<std::ptrdiff_t>(end)));
      if (const napi_status s = handle->call(std::move(run)); s != napi_ok)
        LOG_WARN(log::kCallbackTarget, "the callback of slot {} refused a call ({}): {} message(s) dropped", slot,
                 status_name(s), end - begin);
    }
    begin = end;
  }
}

// ---------------------------------------------------------------- dispatcher thread

CallbackDispatcher start_event_dispatcher(Receiver<CallbackMessage> messages, Sender<CallbackMessage> wake,
                                          std::shared_ptr<CallbackRegistry> registry) {
  // A thread that cannot start surfaces as std::system_error, logged with its text and rethrown as
  // the fixed BoundaryError.
  try {
    return CallbackDispatcher::start(
        std::move(messages), std::move(wake),
        [registry = std::move(registry)](std::vector<CallbackMessage>& batch) { registry->dispatch(batch); },
        kDispatcherThreadName);
  } catch (const std::system_error& e) {
    LOG_ERROR(log::kCallbackTarget, "spawn event thread: {}", e.what());
    throw BoundaryError(napi_generic_failure, "spawn event thread");
  }
}

}  // namespace tolva::js
