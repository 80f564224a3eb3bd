/*
 * Produces the two texts of each nested error: display gives the user message and readable gives a
 * name-based form for logs. CertificateError, DmaSettingError and FutOptSymbolError switch on
 * their kind directly. OrderParamError and ContractParamError look their kind up in a static table
 * whose row order follows the enum. Kinds that carry a value put it into the message and show it
 * as a named, quoted or numeric field in the readable form; kinds without one give just their
 * name. Structured readable forms are built through ReadableRecord fields on a local string, which
 * is returned after the record's scope has ended.
 */
#include "errors/nested_errors.h"

#include "common/readable.h"

namespace tolva {

// --- CertificateError -------------------------------------------------------

std::string CertificateError::display() const {
  // Only CertFileOpenFail appends its text, the message from opening the file, after the fixed
  // words; every other kind ignores text.
  switch (kind) {
    case Kind::CertFileOpenFail: return "The cert file location my be wrong " + text;
    case Kind::CertFileReadError: return "cert file read error";
    case Kind::KeyError: return "certificate key error";
    case Kind::PasswordError: return "certificate password wrong";
    case Kind::PrivateKeyGenerateError: return "Private Key Error";
    case Kind::CertExpiredError: return "Cert Expired";
    case Kind::SubjectNotMatchError: return "Cert Subject and ID error";
  }
  // Reached only when kind holds a value outside the enum, which then yields an empty message.
  return {};
}

std::string CertificateError::readable() const {
  std::string out;
  switch (kind) {
    // Builds the Name(quoted text) form by hand, with no field name, unlike CertExpiredError
    // below, which goes through a record.
    case Kind::CertFileOpenFail:
      out = "CertFileOpenFail(";
      append_quoted(out, text);
      out += ")";
      return out;
    case Kind::CertFileReadError: return "CertFileReadError";
    case Kind::KeyError: return "KeyError";
    case Kind::PasswordError: return "PasswordError";
    case Kind::PrivateKeyGenerateError: return "PrivateKeyGenerateError";
    case Kind::CertExpiredError: {
      // The expiry date becomes a field named date; the braces end the record's lifetime before
      // out is returned.
      ReadableRecord r(out, "CertExpiredError");
      append_quoted(r.field("date"), text);
      break;
    }
    case Kind::SubjectNotMatchError: return "SubjectNotMatchError";
  }
  return out;
}

// --- DmaSettingError --------------------------------------------------------

std::string DmaSettingError::display() const {
  switch (kind) {
    // Only FileOpenFail appends its text, the settings file's location; the other kinds carry no
    // text.
    case Kind::FileOpenFail: return "The DMA settint file location my be wrong " + text;
    case Kind::DmaFileReadError: return "Cert file read error";
    case Kind::SubjectNotMatchError: return "Cert Subject and ID error";
  }
  return {};
}

std::string DmaSettingError::readable() const {
  switch (kind) {
    case Kind::FileOpenFail: {
      std::string out = "FileOpenFail(";
      append_quoted(out, text);
      out += ")";
      return out;
    }
    case Kind::DmaFileReadError: return "DmaFileReadError";
    case Kind::SubjectNotMatchError: return "SubjectNotMatchError";
  }
  // Reached only for a kind value outside the enum.
  return {};
}

// --- OrderParamError --------------------------------------------------------

namespace {

// One row per OrderParamError kind: its readable name, the message parts around its value, which
// member supplies the value, and the field name used in the readable form.
struct OrderParamText {
  const char* name;
  const char* before;  // text before the field (or the whole text)
  const char* after;   // text after the field
  // None: message only; Text, Number, Unsigned: the value goes between before and after, and also
  // into the readable field; Hidden: the text shows in the readable form only.
  enum Field { None, Text, Number, Unsigned, Hidden } field;
  const char* field_name;
};

// The kind's integer value is the index, so rows must stay in Kind order with exactly one per
// kind.
const OrderParamText& order_param_text(OrderParamError::Kind k) {
  static const OrderParamText table[] = {
      {"ParamError", "Parameter ", " error, please check document", OrderParamText::Text, "value"},
      {"DateFormatError", "日期格式錯誤", "", OrderParamText::None, ""},
      {"DateRangeError", "Maximum query period is 30 days. Please adjust the parameters.", "", OrderParamText::None, ""},
      {"PriceFormatError", "Price should be numbers with up to 2 decimal places, input is ", "", OrderParamText::Text, "value"},
      {"QuantityLessThan1Error", "Quantity must >= 1, input is ", "", OrderParamText::Number, "value"},
      {"OddQuantityGreaterThan999Error", "Quantity must < 1000, input is ", "", OrderParamText::Number, "value"},
      {"QuantityUnitError", "Quantity must be multiply of 1000, input is ", "", OrderParamText::Number, "value"},
      {"QuantityExceedMax", "Quantity must small or equal to 499000, input is ", "", OrderParamText::Number, "value"},
      {"NoPriceError", "Must Provide Price", "", OrderParamText::None, ""},
      {"HavePriceError", "Price should be empty", "", OrderParamText::None, ""},
      {"ModifyPricePriceFlagMarketChangeToOtherError", "MarketPrice cannot change to others", "", OrderParamText::None, ""},
      {"ModifyPricePriceFlagOtherChangeToMarketError", "MarketPrice cannot change from others", "", OrderParamText::None, ""},
      {"ModifyPriceParamError", "Not enough parameter to modify price", "", OrderParamText::None, ""},
      {"UnsupportedUndefinedError", "No UnSupported or UnDefined type", "", OrderParamText::None, ""},
      {"FieldEmptyError", "Symbol should not be null and empty. Please recheck the symbol input.", "", OrderParamText::Hidden, "field_name"},
      {"BatchOrderLengthTooLong",
       "Exceeded the maximum limit for batch orders per order. Please reduce the number of orders in the batch order. Max of ",
       " orders.", OrderParamText::Unsigned, "value"},
      {"NightOrderNotSupportTimeConditionError", "Time Condition Not Support FutureNight or OptionNight", "", OrderParamText::None, ""},
  };
  return table[static_cast<int>(k)];
}

}  // namespace

// Example: BatchOrderLengthTooLong with unsigned_number 50 gives before, then "50", then "
// orders."; kinds with field None get before and an empty after.
std::string OrderParamError::display() const {
  const auto& t = order_param_text(kind);
  std::string out = t.before;
  switch (t.field) {
    case OrderParamText::Text: out += text; break;
    case OrderParamText::Number: out += std::to_string(number); break;
    case OrderParamText::Unsigned: out += std::to_string(unsigned_number); break;
    // None and Hidden add nothing, so FieldEmptyError shows only its fixed sentence and not the
    // field name it carries.
    default: break;
  }
  out += t.after;
  return out;
}

std::string OrderParamError::readable() const {
  const auto& t = order_param_text(kind);
  std::string out;
  // Kinds without a value are logged by their name alone, with no record.
  if (t.field == OrderParamText::None) return t.name;
  {
    ReadableRecord r(out, t.name);
    auto& v = r.field(t.field_name);
    switch (t.field) {
      case OrderParamText::Text:
      // Hidden still records its text here, so the field name of FieldEmptyError reaches logs
      // under field_name.
      case OrderParamText::Hidden: append_quoted(v, text); break;
      case OrderParamText::Number: v += std::to_string(number); break;
      case OrderParamText::Unsigned: v += std::to_string(unsigned_number); break;
      default: break;
    }
  }
  return out;
}

// --- ContractParamError -----------------------------------------------------

namespace {

// One row per ContractParamError kind: its readable name and its fixed user message.
struct ContractParamText {
  const char* name;
  const char* text;
};

// Indexed by the kind's integer value, so rows must follow Kind order; DateOutOfRangeError's empty
// message is never read, since both methods handle that kind themselves.
const ContractParamText& contract_param_text(ContractParamError::Kind k) {
  static const ContractParamText table[] = {
      {"DateFormatError", "日期格式錯誤"},
      {"DateOutOfRangeError", ""},
      {"OrderTypeNotMatchForContractError", "智慧單僅接受 Stock、Margin、Short OrderType，請重新檢視輸入"},
      {"FutOptOrderTypeNotMatchForContractError", "智慧單僅接受 New, Close OrderType，請重新檢視輸入"},
      {"PriceTypeNotMatchForContractError", "PriceType 只支援 Limit, Market, LimitUp, LimitDown, Reference"},
      {"FutOptPriceTypeNotMatchForContractError", "PriceType 只支援 Limit, Market, RangeMarket, Reference"},
      {"MultiConditionSymbolError", "多條件的 symbol 要相同"},
      {"NotSupportSpreadOrderError", "期貨智慧下單不支援複式委託，請重新輸入委託內容"},
      {"NeedTPSLOrderTypeError", "現貨請填 ConditionOrderType"},
      {"FutOptTPSLOrderTypeError", "期貨 ConditionOrderType 請填 Close"},
      {"WrongTPSLPriceType", "ConditionPriceType 錯誤"},
      {"WrongTPSLPrice", "PriceType 是 Limit 的時候, price 要有值"},
      {"WrongTPSLTrigger", "TPSLOrder TriggerContent Only Support  BidPirce , AskPrice, MatchPrice"},
      {"PriceFormatError", "Price should be numbers with up to 2 decimal places, input is "},
      {"UnsupportedUndefinedError", "No UnSupported or UnDefined type"},
      {"TPSLBothNullError", "TP / SL 物件不得皆為空值，請檢查輸入參數"},
  };
  return table[static_cast<int>(k)];
}

}  // namespace

std::string ContractParamError::display() const {
  switch (kind) {
    // Example: name "end_date" and range "30" give "end_date only support 30-day validity
    // period.".
    case Kind::DateOutOfRangeError: return name + " only support " + range + "-day validity period.";
    // For PriceFormatError the name member holds the value, which is appended after the fixed
    // prefix.
    case Kind::PriceFormatError: return contract_param_text(kind).text + name;
    default: return contract_param_text(kind).text;
  }
}

std::string ContractParamError::readable() const {
  std::string out;
  switch (kind) {
    case Kind::DateOutOfRangeError: {
      ReadableRecord r(out, "DateOutOfRangeError");
      append_quoted(r.field("name"), name);
      append_quoted(r.field("range"), range);
      break;
    }
    case Kind::PriceFormatError: {
      ReadableRecord r(out, "PriceFormatError");
      append_quoted(r.field("value"), name);
      break;
    }
    // All other kinds log only their table name.
    default: return contract_param_text(kind).name;
  }
  return out;
}

// --- FutOptSymbolError ------------------------------------------------------

std::string FutOptSymbolError::display() const {
  // Only OptYearError and OptWeekCodeError carry text, the input that was checked, and append it
  // to the message.
  switch (kind) {
    case Kind::OptYearError: return "Year value error, input is " + text;
    case Kind::SymbolLengthError: return "Symbol length is not long enough";
    case Kind::OptMonthError: return "Symbol month part error";
    case Kind::SymbolNameError: return "Symbol Name error";
    case Kind::ExpiryDateFormatError: return "expiry_date format error, should be YYYYMM";
    case Kind::ExpiryDateError: return "expiry_date";
    case Kind::OptWeekCodeError: return "Week code error, input is " + text;
  }
  return {};
}

std::string FutOptSymbolError::readable() const {
  std::string out;
  switch (kind) {
    case Kind::OptYearError:
    case Kind::OptWeekCodeError: {
      // The two value-carrying kinds share one record shape and differ only in the name written.
      ReadableRecord r(out, kind == Kind::OptYearError ? "OptYearError" : "OptWeekCodeError");
      append_quoted(r.field("value"), text);
      break;
    }
    case Kind::SymbolLengthError: return "SymbolLengthError";
    case Kind::OptMonthError: return "OptMonthError";
    case Kind::SymbolNameError: return "SymbolNameError";
    case Kind::ExpiryDateFormatError: return "ExpiryDateFormatError";
    case Kind::ExpiryDateError: return "ExpiryDateError";
  }
  return out;
}

}  // namespace tolva
