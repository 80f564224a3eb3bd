/*
 * Out-of-line helpers of the service runners: the GenericFailure for an object with no session,
 * and the INFO elapsed-time line under "client".
 */
#include "runtime/service_session.h"

#include <fmt/format.h>

#include "common/clock.h"
#include "logging/log.h"
#include "logging/targets.h"

namespace tolva::js::service_detail {

void throw_no_session(const char* js_class) {
  throw BoundaryError(napi_generic_failure, fmt::format("`{}` object is not tied to a CoreSdk session", js_class));
}

void log_elapsed(std::string_view tag, std::chrono::steady_clock::time_point started) {
  LOG_INFO(log::kClient, "[{}]: {}", tag, clock::duration_text(std::chrono::steady_clock::now() - started));
}

}  // namespace tolva::js::service_detail
