/*
 * Reads the two fill records through read_record and their describe_record declarations in
 * orders/filled.h.
 */
#include "orders/filled.h"

namespace tolva {

Result<FilledData> filled_data_from_value(nlohmann::json&& v) { return read_record<FilledData>(std::move(v)); }

Result<FutOptFilledData> futopt_filled_data_from_value(nlohmann::json&& v) {
  return read_record<FutOptFilledData>(std::move(v));
}

}  // namespace tolva
