#include "runtime/service_session.h"

#include <fmt/format.h>

namespace tolva::js::service_detail {

void throw_no_session(const char* js_class) {
  throw BoundaryError(napi_generic_failure, fmt::format("`{}` object is not tied to a CoreSdk session", js_class));
}

}  // namespace tolva::js::service_detail
