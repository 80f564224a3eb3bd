/*
 * Pins the two texts each error value gives, `display()` for users and the one-line `readable()`
 * for logs, across every SdkError kind and the nested error families. The tables feed several
 * tests: exact text comparisons, a check that readable forms stay on one line, and
 * `sdk_error_from_generic`, which must return an SdkError unchanged and turn anything else into
 * OtherError with the same display text. The last test shows TOLVA_TRY passing the first failure
 * up through a chain of Result-returning calls.
 */
#include <gtest/gtest.h>

#include "errors/error.h"
#include "errors/result.h"

namespace tolva {
namespace error_text_test {

using K = SdkError::Kind;

// `error` is the generic Error, built implicitly from SdkError, Timeout, ConnectionClosed or a
// nested error, so one table covers them all.
struct TextCase {
  Error error;
  std::string display;
  std::string readable;
};

// Every variant once, with the texts users and logs see.
std::vector<TextCase> sdk_error_cases() {
  // The readable forms escape quotes, backslashes and newlines inside `err` while display keeps
  // the raw text; `response_error("a\"b\\c\nd")` shows both. `response_parse` keeps the call id
  // only in the readable form, and an empty `err` leaves a double space in display. `protocol`
  // displays the same text whatever its id.
  return {
      {SdkError::of(K::AccountTypeError), "帳號類別錯誤", "AccountTypeError"},
      {SdkError::with_text(K::ConfigUrlError, "bad"), "ConfigUrl error, bad", "ConfigUrlError { err: \"bad\" }"},
      {SdkError::of(K::EmptyTargetResponseError), "查無資料", "EmptyTargetResponseError"},
      {SdkError::of(K::EmptyDataError), "無資料", "EmptyDataError"},
      {SdkError::response_parse("", std::nullopt), "回傳格式解析失敗: 原因  請洽所屬營業員",
       "ResponseParseError { err: \"\", call_id: None }"},
      {SdkError::response_parse("x", "7"), "回傳格式解析失敗: 原因 x 請洽所屬營業員",
       "ResponseParseError { err: \"x\", call_id: Some(\"7\") }"},
      {SdkError::with_text(K::ResponseFormatError, ""), "", "ResponseFormatError { err: \"\" }"},
      {SdkError::response_error("a\"b\\c\nd"), "a\"b\\c\nd", "ResponseError { err: \"a\\\"b\\\\c\\nd\" }"},
      {SdkError::protocol("12"), "call id", "ResponseProtocalError { call_id: \"12\" }"},
      {SdkError::with_text(K::LoginError2, "nope"), "Login Error, nope", "LoginError2 { err: \"nope\" }"},
      {SdkError::of(K::LoginError), "Login Error", "LoginError"},
      {SdkError::of(K::NotLoginError), "Not Login Error", "NotLoginError"},
      {SdkError::of(K::NoTradeAccountError),
       "無簽署完成API使用風險暨聲明書帳號，請與營業員聯絡；若正進行簽署流程並測試連線中，此訊息表連線測試成功，使用權限將應於次日開通",
       "NoTradeAccountError"},
      {SdkError::of(K::NoDmaIpError), "您無申請DMA權限或與申請IP不符，請與營業員聯絡", "NoDmaIpError"},
      {SdkError::of(K::TwoFactorLoginError), "Need cert file", "TwoFactorLoginError"},
      {SdkError::with_text(K::RealtimeError, "t"), "Realtime Token error, t", "RealtimeError { err: \"t\" }"},
      {SdkError::cert(CertificateError::of(CertificateError::Kind::KeyError)), "certificate key error",
       "CertError(KeyError)"},
      {SdkError::order_check(OrderParamError::quantity(OrderParamError::Kind::QuantityLessThan1Error, 0)),
       "Quantity must >= 1, input is 0", "OrderCheckError(QuantityLessThan1Error { value: 0 })"},
      {SdkError::order_check(OrderParamError::of(OrderParamError::Kind::DateRangeError)),
       "Maximum query period is 30 days. Please adjust the parameters.", "OrderCheckError(DateRangeError)"},
      {SdkError::dma(DmaSettingError::of(DmaSettingError::Kind::DmaFileReadError)), "Cert file read error",
       "DmaError(DmaFileReadError)"},
      {SdkError::contract(ContractParamError::of(ContractParamError::Kind::DateFormatError)), "日期格式錯誤",
       "ContractError(DateFormatError)"},
      {SdkError::of(K::MaintenanceDataFormatError), "Maintenance Data Format Error", "MaintenanceDataFormatError"},
      {SdkError::of(K::CanNotModifyError), "此單無法進行刪改，請使用委託查詢此單狀態", "CanNotModifyError"},
      {SdkError::of(K::SettlementBankNotSupportedError),
       "此帳戶之交割銀行不在銀行餘額查詢支援範圍，目前支援範圍請參閱官方文件或洽營業員",
       "SettlementBankNotSupportedError"},
      {SdkError::permission_denied(PermissionKey::MarketData), "此 API KEY 未授權該功能",
       "PermissionDenied { required: MarketData }"},
      {SdkError::permission_denied(PermissionKey::StockTrading), "此 API KEY 未授權該功能",
       "PermissionDenied { required: StockTrading }"},
      {SdkError::of(K::InvalidScopeFormat), "無效的權限格式", "InvalidScopeFormat"},
      {SdkError::other(""), "", "OtherError { err: \"\" }"},
      {Timeout{}, "The event waited for never came", "Timeout"},
      {ConnectionClosed{}, "Unable to make method calls because underlying connection is closed", "ConnectionClosed"},
  };
}

// These are not SdkError values, so their readable form is the bare variant, e.g.
// "CertFileReadError" rather than the "CertError(KeyError)" wrapper above. The empty-name date
// case shows display then starting with a space.
std::vector<TextCase> nested_error_cases() {
  using C = CertificateError::Kind;
  using O = OrderParamError::Kind;
  using P = ContractParamError::Kind;
  using F = FutOptSymbolError::Kind;
  return {
      {CertificateError::file_open_fail("No such file or directory (os error 2)"),
       "The cert file location my be wrong No such file or directory (os error 2)",
       "CertFileOpenFail(\"No such file or directory (os error 2)\")"},
      {CertificateError::of(C::CertFileReadError), "cert file read error", "CertFileReadError"},
      {CertificateError::of(C::PasswordError), "certificate password wrong", "PasswordError"},
      {CertificateError::of(C::PrivateKeyGenerateError), "Private Key Error", "PrivateKeyGenerateError"},
      {CertificateError::expired("20240101"), "Cert Expired", "CertExpiredError { date: \"20240101\" }"},
      {CertificateError::of(C::SubjectNotMatchError), "Cert Subject and ID error", "SubjectNotMatchError"},
      {DmaSettingError::file_open_fail("./dma_setting.json"),
       "The DMA settint file location my be wrong ./dma_setting.json", "FileOpenFail(\"./dma_setting.json\")"},
      {DmaSettingError::of(DmaSettingError::Kind::SubjectNotMatchError), "Cert Subject and ID error",
       "SubjectNotMatchError"},
      {OrderParamError::param(""), "Parameter  error, please check document", "ParamError { value: \"\" }"},
      {OrderParamError::of(O::DateFormatError), "日期格式錯誤", "DateFormatError"},
      {OrderParamError::price_format("1.234"), "Price should be numbers with up to 2 decimal places, input is 1.234",
       "PriceFormatError { value: \"1.234\" }"},
      {OrderParamError::quantity(O::QuantityLessThan1Error, -5), "Quantity must >= 1, input is -5",
       "QuantityLessThan1Error { value: -5 }"},
      {OrderParamError::quantity(O::OddQuantityGreaterThan999Error, 1000), "Quantity must < 1000, input is 1000",
       "OddQuantityGreaterThan999Error { value: 1000 }"},
      {OrderParamError::quantity(O::QuantityUnitError, 1500), "Quantity must be multiply of 1000, input is 1500",
       "QuantityUnitError { value: 1500 }"},
      {OrderParamError::quantity(O::QuantityExceedMax, 500000),
       "Quantity must small or equal to 499000, input is 500000", "QuantityExceedMax { value: 500000 }"},
      {OrderParamError::of(O::NoPriceError), "Must Provide Price", "NoPriceError"},
      {OrderParamError::of(O::HavePriceError), "Price should be empty", "HavePriceError"},
      {OrderParamError::of(O::ModifyPricePriceFlagMarketChangeToOtherError), "MarketPrice cannot change to others",
       "ModifyPricePriceFlagMarketChangeToOtherError"},
      {OrderParamError::of(O::ModifyPricePriceFlagOtherChangeToMarketError), "MarketPrice cannot change from others",
       "ModifyPricePriceFlagOtherChangeToMarketError"},
      {OrderParamError::of(O::ModifyPriceParamError), "Not enough parameter to modify price", "ModifyPriceParamError"},
      {OrderParamError::of(O::UnsupportedUndefinedError), "No UnSupported or UnDefined type",
       "UnsupportedUndefinedError"},
      {OrderParamError::field_empty("symbol"),
       "Symbol should not be null and empty. Please recheck the symbol input.",
       "FieldEmptyError { field_name: \"symbol\" }"},
      {OrderParamError::batch_too_long(30),
       "Exceeded the maximum limit for batch orders per order. Please reduce the number of orders in the batch "
       "order. Max of 30 orders.",
       "BatchOrderLengthTooLong { value: 30 }"},
      {OrderParamError::of(O::NightOrderNotSupportTimeConditionError),
       "Time Condition Not Support FutureNight or OptionNight", "NightOrderNotSupportTimeConditionError"},
      {ContractParamError::date_out_of_range("Conditional orders", "90"),
       "Conditional orders only support 90-day validity period.",
       "DateOutOfRangeError { name: \"Conditional orders\", range: \"90\" }"},
      {ContractParamError::date_out_of_range("", "90"), " only support 90-day validity period.",
       "DateOutOfRangeError { name: \"\", range: \"90\" }"},
      {ContractParamError::of(P::OrderTypeNotMatchForContractError),
       "智慧單僅接受 Stock、Margin、Short OrderType，請重新檢視輸入", "OrderTypeNotMatchForContractError"},
      {ContractParamError::of(P::FutOptOrderTypeNotMatchForContractError),
       "智慧單僅接受 New, Close OrderType，請重新檢視輸入", "FutOptOrderTypeNotMatchForContractError"},
      {ContractParamError::of(P::PriceTypeNotMatchForContractError),
       "PriceType 只支援 Limit, Market, LimitUp, LimitDown, Reference", "PriceTypeNotMatchForContractError"},
      {ContractParamError::of(P::FutOptPriceTypeNotMatchForContractError),
       "PriceType 只支援 Limit, Market, RangeMarket, Reference", "FutOptPriceTypeNotMatchForContractError"},
      {ContractParamError::of(P::MultiConditionSymbolError), "多條件的 symbol 要相同", "MultiConditionSymbolError"},
      {ContractParamError::of(P::NotSupportSpreadOrderError), "期貨智慧下單不支援複式委託，請重新輸入委託內容",
       "NotSupportSpreadOrderError"},
      {ContractParamError::of(P::NeedTPSLOrderTypeError), "現貨請填 ConditionOrderType", "NeedTPSLOrderTypeError"},
      {ContractParamError::of(P::FutOptTPSLOrderTypeError), "期貨 ConditionOrderType 請填 Close",
       "FutOptTPSLOrderTypeError"},
      {ContractParamError::of(P::WrongTPSLPriceType), "ConditionPriceType 錯誤", "WrongTPSLPriceType"},
      {ContractParamError::of(P::WrongTPSLPrice), "PriceType 是 Limit 的時候, price 要有值", "WrongTPSLPrice"},
      {ContractParamError::of(P::WrongTPSLTrigger),
       "TPSLOrder TriggerContent Only Support  BidPirce , AskPrice, MatchPrice", "WrongTPSLTrigger"},
      {ContractParamError::price_format("x"), "Price should be numbers with up to 2 decimal places, input is x",
       "PriceFormatError { value: \"x\" }"},
      {ContractParamError::of(P::UnsupportedUndefinedError), "No UnSupported or UnDefined type",
       "UnsupportedUndefinedError"},
      {ContractParamError::of(P::TPSLBothNullError), "TP / SL 物件不得皆為空值，請檢查輸入參數", "TPSLBothNullError"},
      {FutOptSymbolError::year(""), "Year value error, input is ", "OptYearError { value: \"\" }"},
      {FutOptSymbolError::of(F::SymbolLengthError), "Symbol length is not long enough", "SymbolLengthError"},
      {FutOptSymbolError::of(F::OptMonthError), "Symbol month part error", "OptMonthError"},
      {FutOptSymbolError::of(F::SymbolNameError), "Symbol Name error", "SymbolNameError"},
      {FutOptSymbolError::of(F::ExpiryDateFormatError), "expiry_date format error, should be YYYYMM",
       "ExpiryDateFormatError"},
      {FutOptSymbolError::of(F::ExpiryDateError), "expiry_date", "ExpiryDateError"},
      {FutOptSymbolError::week_code("W9"), "Week code error, input is W9", "OptWeekCodeError { value: \"W9\" }"},
  };
}

// The readable form labels a failing display check, since the two are compared separately.
TEST(ErrorTexts, SdkErrorsDisplayAndReadable) {
  for (const auto& c : sdk_error_cases()) {
    EXPECT_EQ(c.error.display(), c.display) << c.readable;
    EXPECT_EQ(c.error.readable(), c.readable);
  }
}

TEST(ErrorTexts, NestedErrorsDisplayAndReadable) {
  for (const auto& c : nested_error_cases()) {
    EXPECT_EQ(c.error.display(), c.display) << c.readable;
    EXPECT_EQ(c.error.readable(), c.readable);
  }
}

// Only the SdkError table is checked; its `response_error` case carries a raw newline that the
// readable form must escape.
TEST(ErrorTexts, ReadableFormStaysOnOneLine) {
  for (const auto& c : sdk_error_cases()) EXPECT_EQ(c.error.readable().find('\n'), std::string::npos);
}

// Timeout and ConnectionClosed yield null from `get<SdkError>()` and are skipped.
TEST(GenericError, SdkErrorComesBackUnchanged) {
  for (const auto& c : sdk_error_cases()) {
    if (const auto* sdk = c.error.get<SdkError>()) {
      EXPECT_EQ(sdk_error_from_generic(c.error), *sdk);
    }
  }
}

// Nested errors lose their kind but keep their display text. Timeout becomes `other` with its
// display, and a JSON error keeps its message as `err`.
TEST(GenericError, AnythingElseBecomesOtherErrorWithItsText) {
  for (const auto& c : nested_error_cases()) {
    const SdkError e = sdk_error_from_generic(c.error);
    EXPECT_EQ(e.kind, K::OtherError);
    EXPECT_EQ(e.display(), c.display);
  }
  EXPECT_EQ(sdk_error_from_generic(Timeout{}), SdkError::other("The event waited for never came"));
  EXPECT_EQ(sdk_error_from_generic(Error::json("expected value at line 1 column 1")).err,
            "expected value at line 1 column 1");
}

// Odd input fails with a ParamError naming the number; the error converts to Result<int>
// implicitly.
Result<int> half(int v) {
  if (v % 2) return OrderParamError::param(std::to_string(v));
  return v / 2;
}

// Each TOLVA_TRY binds the value or returns the error at once, so the second `half` never runs
// after a failed first one.
Result<int> quarter(int v) {
  TOLVA_TRY(int h, half(v));
  TOLVA_TRY(int q, half(h));
  return q;
}

// Worked through: 8 halves to 4, then 2. For 6, 6 halves to 3, then `half(3)` fails, and that
// ParamError's display is what `quarter` returns.
TEST(ResultType, PropagatesTheFirstError) {
  EXPECT_EQ(*quarter(8), 2);
  const auto r = quarter(6);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().display(), "Parameter 3 error, please check document");
}

}  // namespace error_text_test
}  // namespace tolva
