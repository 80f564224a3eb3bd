/*
 * Passes batch order replies and replies without a status, and reads any other status block as
 * TAStatus to decide failure.
 */
#include "records/ta_status.h"

#include "records/reply.h"

namespace tolva {

bool ta_status_failed(const TAStatus& status) {
  if (status.code != 0) return true;
  // An empty erro text counts as a failure, as does any text other than "0".
  return status.erro.has_value() && *status.erro != "0";
}

Result<nlohmann::json> check_ta_status(nlohmann::json reply) {
  const nlohmann::json* system = find_node(reply, "/TASystem");
  if (system && system->is_object()) {
    const auto oprn = system->find("oprn");
    if (oprn != system->end() && oprn->is_string() && oprn->get_ref<const std::string&>() == "BatXBFTXOrd" &&
        find_node(reply, "/XBFTXORDS"))
      return reply;
  }
  const nlohmann::json* node = find_node(reply, "/TAStatus");
  if (!node) return reply;
  auto status = read_record<TAStatus>(*node);
  if (!status) return read_failure(ReadFailure::ResponseParse, status.error());
  // A missing cause gives an empty message.
  if (ta_status_failed(*status)) return SdkError::response_error(status->cause.value_or(std::string()));
  return reply;
}

}  // namespace tolva
