/*
 * Reads a frame header, for objects and arrays only, by trying ResponseHeader, NotifyHeader,
 * SystemHeader and Header in that order and wrapping the first that reads in its Headers
 * alternative.
 */
#include "records/headers.h"

namespace tolva {

Result<Headers> read_message_header(const nlohmann::json& header) {
  if (header.is_object() || header.is_array()) {
    if (auto r = read_record<ResponseHeader>(header)) return Headers(std::move(*r));
    if (auto r = read_record<NotifyHeader>(header)) return Headers(PushHeaders(std::move(*r)));
    if (auto r = read_record<SystemHeader>(header)) return Headers(PushHeaders(std::move(*r)));
    if (auto r = read_record<Header>(header)) return Headers(std::move(*r));
  }
  return read_error("data did not match any variant of untagged enum Headers");
}

}  // namespace tolva
