/*
 * Builds the compact JSON texts of request frames: json_string repairs invalid UTF-8 before a
 * string enters an object, header_object builds the header, and frame_text joins the compact
 * header and body texts.
 */
#include "requests/json_text.h"

#include "common/readable.h"

namespace tolva {

nlohmann::json json_string(std::string_view text) {
  if (is_valid_utf8(text)) return nlohmann::json(std::string(text));
  std::string repaired;
  repaired.reserve(text.size() + 8);
  // next_code_point advances pos past what it reads, so the loop ends once every byte is consumed.
  std::size_t pos = 0;
  while (pos < text.size()) append_utf8(repaired, next_code_point(text, pos));
  return nlohmann::json(std::move(repaired));
}

void append_json_compact_text(std::string& out, const nlohmann::json& value) {
  // Indent -1 gives compact output, false keeps non-ASCII as raw UTF-8, and replace substitutes
  // U+FFFD for invalid bytes instead of throwing.
  out += value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string json_compact_text(const nlohmann::json& value) {
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string call_id_text(std::uint32_t id) { return std::to_string(id); }

nlohmann::json header_object(std::string_view oprn, std::optional<std::string_view> intf,
                             std::string_view request_id) {
  nlohmann::json h = nlohmann::json::object();
  if (intf) h["_intf"] = json_string(*intf);
  h["_oprn"] = json_string(oprn);
  h["_requestID"] = json_string(request_id);
  return h;
}

std::string frame_text(const nlohmann::json& header, const nlohmann::json& body) {
  std::string out = json_compact_text(header);
  append_json_compact_text(out, body);
  return out;
}

}  // namespace tolva
