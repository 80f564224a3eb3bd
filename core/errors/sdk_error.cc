/*
 * Builds the two texts of SdkError from one static table indexed by kind, whose rows give the
 * readable name, a shape and the fixed message parts. The shape decides which members appear: Text
 * and Parse put err into the message, Nested defers to the wrapped error, and the others show only
 * the fixed text. readable logs the name with the members of that shape, or the wrapped error's
 * readable form in parentheses.
 */
#include "errors/sdk_error.h"

#include "common/readable.h"

namespace tolva {

// Returns the enumerator's name as text; a value outside the enum gives an empty view.
std::string_view permission_key_name(PermissionKey k) {
  switch (k) {
    case PermissionKey::StockTrading: return "StockTrading";
    case PermissionKey::StockAccounting: return "StockAccounting";
    case PermissionKey::FutoptTrading: return "FutoptTrading";
    case PermissionKey::FutoptAccounting: return "FutoptAccounting";
    case PermissionKey::MarketData: return "MarketData";
  }
  return {};
}

namespace {

// Plain: fixed text only; Text: err between before and after; Parse: like Text, plus call_id in
// logs; Protocol: call_id in logs; Permission: required key in logs; Nested: wraps another error.
enum class Shape { Plain, Text, Parse, Protocol, Permission, Nested };

struct SdkErrorText {
  const char* name;
  Shape shape;
  const char* before;  // fixed text, or the text before `err`
  const char* after;   // text after `err`
};

// Rows must stay in SdkError::Kind order, one per kind, since the kind's integer value is the
// index.
const SdkErrorText& sdk_error_text(SdkError::Kind k) {
  static const SdkErrorText table[] = {
      {"AccountTypeError", Shape::Plain, "帳號類別錯誤", ""},
      {"ConfigUrlError", Shape::Text, "ConfigUrl error, ", ""},
      {"EmptyTargetResponseError", Shape::Plain, "查無資料", ""},
      {"EmptyDataError", Shape::Plain, "無資料", ""},
      {"ResponseParseError", Shape::Parse, "回傳格式解析失敗: 原因 ", " 請洽所屬營業員"},
      {"ResponseFormatError", Shape::Text, "", ""},
      {"ResponseError", Shape::Text, "", ""},
      {"ResponseProtocalError", Shape::Protocol, "call id", ""},
      {"LoginError2", Shape::Text, "Login Error, ", ""},
      {"LoginError", Shape::Plain, "Login Error", ""},
      {"NotLoginError", Shape::Plain, "Not Login Error", ""},
      {"NoTradeAccountError", Shape::Plain,
       "無簽署完成API使用風險暨聲明書帳號，請與營業員聯絡；若正進行簽署流程並測試連線中，此訊息表連線測試成功，使用權限將應於次日開通", ""},
      {"NoDmaIpError", Shape::Plain, "您無申請DMA權限或與申請IP不符，請與營業員聯絡", ""},
      {"TwoFactorLoginError", Shape::Plain, "Need cert file", ""},
      {"RealtimeError", Shape::Text, "Realtime Token error, ", ""},
      {"CertError", Shape::Nested, "", ""},
      {"OrderCheckError", Shape::Nested, "", ""},
      {"DmaError", Shape::Nested, "", ""},
      {"ContractError", Shape::Nested, "", ""},
      {"MaintenanceDataFormatError", Shape::Plain, "Maintenance Data Format Error", ""},
      {"CanNotModifyError", Shape::Plain, "此單無法進行刪改，請使用委託查詢此單狀態", ""},
      {"SettlementBankNotSupportedError", Shape::Plain,
       "此帳戶之交割銀行不在銀行餘額查詢支援範圍，目前支援範圍請參閱官方文件或洽營業員", ""},
      {"PermissionDenied", Shape::Permission, "此 API KEY 未授權該功能", ""},
      {"InvalidScopeFormat", Shape::Plain, "無效的權限格式", ""},
      {"OtherError", Shape::Text, "", ""},
  };
  return table[static_cast<int>(k)];
}

}  // namespace

std::string_view SdkError::variant_name() const { return sdk_error_text(kind).name; }

std::string SdkError::display() const {
  const auto& t = sdk_error_text(kind);
  switch (t.shape) {
    case Shape::Text:
    // Example: ConfigUrlError with err "bad host" displays "ConfigUrl error, bad host".
    case Shape::Parse: return t.before + err + t.after;
    case Shape::Nested:
      return std::visit(
          [](const auto& e) -> std::string {
            // An empty nested value gives an empty message.
            if constexpr (std::is_same_v<std::decay_t<decltype(e)>, std::monostate>) {
              return {};
            } else {
              return e.display();
            }
          },
          nested);
    // Plain, Protocol and Permission show only their fixed text; call_id and required appear in
    // the readable form alone.
    default: return t.before;
  }
}

std::string SdkError::readable() const {
  const auto& t = sdk_error_text(kind);
  std::string out;
  switch (t.shape) {
    case Shape::Plain: return t.name;
    case Shape::Text: {
      ReadableRecord r(out, t.name);
      append_quoted(r.field("err"), err);
      break;
    }
    case Shape::Parse: {
      ReadableRecord r(out, t.name);
      append_quoted(r.field("err"), err);
      append_readable(r.field("call_id"), call_id);
      break;
    }
    case Shape::Protocol: {
      ReadableRecord r(out, t.name);
      // An absent call_id is logged as an empty quoted string.
      append_quoted(r.field("call_id"), call_id.value_or(""));
      break;
    }
    case Shape::Permission: {
      ReadableRecord r(out, t.name);
      r.field("required").append(permission_key_name(required));
      break;
    }
    case Shape::Nested:
      out = t.name;
      out += '(';
      std::visit(
          [&out](const auto& e) {
            // With no nested error the result is the name followed by empty parentheses.
            if constexpr (!std::is_same_v<std::decay_t<decltype(e)>, std::monostate>) out += e.readable();
          },
          nested);
      out += ')';
      break;
  }
  return out;
}

}  // namespace tolva
