#pragma once
// Every request record, the envelope and the writers.
#include "requests/account.h"
#include "requests/auth_records.h"
#include "requests/codes.h"
#include "requests/command.h"
#include "requests/field_writers.h"
#include "requests/json_text.h"
#include "requests/order_records.h"
#include "requests/record.h"
#include "requests/service_records.h"
