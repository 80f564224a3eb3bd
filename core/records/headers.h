#pragma once
// The header that opens every incoming frame, read into one of four records.
#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include <nlohmann/json.hpp>

#include "errors/result.h"
#include "records/record.h"

namespace tolva {

// The header of a reply to a method call.
struct ResponseHeader {
  std::optional<std::string> oprn;
  std::string request_id;  // the call id being answered
  std::int64_t z = 0;
  std::int64_t code = 0;
  std::optional<std::string> mesg;
  std::optional<std::string> time;
  std::optional<std::string> content_type;
  std::optional<nlohmann::json> value;
};

// The header of a pushed notification.
struct NotifyHeader {
  std::string c;
  std::string t;  // the interface name; the backend function code follows its last "."
  std::string u;
};

// The header of a pushed system message.
struct SystemHeader {
  std::string c;
  std::string t;
  std::int64_t z = 0;
  std::int64_t code = 0;
  std::optional<std::string> mesg;
  std::string time;
};

// Any other header: every field optional.
struct Header {
  std::optional<std::string> intf;
  std::optional<std::string> oprn;
  std::optional<std::string> atom;
  std::optional<std::string> c;
  std::optional<std::string> t;
  std::optional<std::int64_t> z;
  std::optional<std::int64_t> code;
  std::optional<std::string> mesg;
  std::optional<std::string> time;
};

constexpr auto describe_record(RecordTag<ResponseHeader>) {
  using H = ResponseHeader;
  return record<H>("ResponseHeader", field("_oprn", &H::oprn), field("_requestID", &H::request_id),
                   field("Z", &H::z), field("_code", &H::code), field("_mesg", &H::mesg), field("_time", &H::time),
                   field("Content-Type", &H::content_type), field("value", &H::value));
}

constexpr auto describe_record(RecordTag<NotifyHeader>) {
  using H = NotifyHeader;
  return record<H>("NotifyHeader", field("_c", &H::c), field("_t", &H::t), field("U", &H::u));
}

constexpr auto describe_record(RecordTag<SystemHeader>) {
  using H = SystemHeader;
  return record<H>("SystemHeader", field("_c", &H::c), field("_t", &H::t), field("Z", &H::z),
                   field("_code", &H::code), field("_mesg", &H::mesg), field("_time", &H::time));
}

constexpr auto describe_record(RecordTag<Header>) {
  return record<Header>("Header", field("_intf", &Header::intf), field("_oprn", &Header::oprn),
                        field("_atom", &Header::atom), field("_c", &Header::c), field("_t", &Header::t),
                        field("Z", &Header::z), field("_code", &Header::code), field("_mesg", &Header::mesg),
                        field("_time", &Header::time));
}

using PushHeaders = std::variant<NotifyHeader, SystemHeader>;
using Headers = std::variant<ResponseHeader, PushHeaders, Header>;

// The first of Response, Push (Notify, then System) and Other that reads;
// when none does, "data did not match any variant of untagged enum Headers".
Result<Headers> read_message_header(const nlohmann::json& header);

}  // namespace tolva
