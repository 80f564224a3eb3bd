/*
 * Reads a Calendar by moving the given JSON value into read_record<Calendar>.
 */
#include "records/calendar.h"

namespace tolva {

Result<Calendar> calendar_from_value(nlohmann::json&& v) { return read_record<Calendar>(std::move(v)); }

}  // namespace tolva
