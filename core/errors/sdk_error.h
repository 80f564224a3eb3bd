/*
 * Defines SdkError as one struct for all its kinds: kind selects which of err, call_id, required
 * and nested are meaningful, and the static factories fill just those. nested holds the wrapped
 * CertificateError, OrderParamError, DmaSettingError or ContractParamError for the four nested
 * kinds and stays monostate otherwise. Timeout and ConnectionClosed are value-less errors with
 * fixed texts.
 */
#pragma once
// SdkError: the error of the SDK's own operations. Its display text is the
// message the user sees; its readable form is for logs only.
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "errors/nested_errors.h"

namespace tolva {

// An API-key permission, in declaration order.
enum class PermissionKey { StockTrading, StockAccounting, FutoptTrading, FutoptAccounting, MarketData };
// Readable name of a permission key, used in the PermissionDenied log form.
std::string_view permission_key_name(PermissionKey k);

// A default-constructed value is an OtherError with an empty err.
struct SdkError {
  // The integer value of each kind indexes the text table, so a new kind needs a matching row at
  // the same position.
  enum class Kind {
    AccountTypeError,
    ConfigUrlError,            // err
    EmptyTargetResponseError,
    EmptyDataError,
    ResponseParseError,        // err, call_id
    ResponseFormatError,       // err
    ResponseError,             // err
    ResponseProtocalError,     // call_id (always present)
    LoginError2,               // err
    LoginError,
    NotLoginError,
    NoTradeAccountError,
    NoDmaIpError,
    TwoFactorLoginError,
    RealtimeError,             // err
    CertError,                 // nested CertificateError
    OrderCheckError,           // nested OrderParamError
    DmaError,                  // nested DmaSettingError
    ContractError,             // nested ContractParamError
    MaintenanceDataFormatError,
    CanNotModifyError,
    SettlementBankNotSupportedError,
    PermissionDenied,          // required
    InvalidScopeFormat,
    OtherError,                // err
  };
  using Nested = std::variant<std::monostate, CertificateError, OrderParamError, DmaSettingError, ContractParamError>;

  Kind kind = Kind::OtherError;
  std::string err;
  std::optional<std::string> call_id;
  PermissionKey required = PermissionKey::StockTrading;
  // Set only by cert, order_check, dma and contract; its alternatives are matched by type, so
  // their order need not follow the kind order.
  Nested nested;

  // Constructors for each shape of variant.
  static SdkError of(Kind k) { return SdkError{k, {}, {}, {}, {}}; }
  static SdkError with_text(Kind k, std::string err) { return SdkError{k, std::move(err), {}, {}, {}}; }
  static SdkError other(std::string err) { return with_text(Kind::OtherError, std::move(err)); }
  static SdkError response_error(std::string err) { return with_text(Kind::ResponseError, std::move(err)); }
  // call_id may be absent here, unlike protocol, which always supplies it.
  static SdkError response_parse(std::string err, std::optional<std::string> call_id = std::nullopt) {
    return SdkError{Kind::ResponseParseError, std::move(err), std::move(call_id), {}, {}};
  }
  static SdkError protocol(std::string call_id) {
    return SdkError{Kind::ResponseProtocalError, {}, std::move(call_id), {}, {}};
  }
  // Only this factory sets required; every other kind keeps StockTrading, which none of its forms
  // show.
  static SdkError permission_denied(PermissionKey k) { return SdkError{Kind::PermissionDenied, {}, {}, k, {}}; }
  static SdkError cert(CertificateError e) { return SdkError{Kind::CertError, {}, {}, {}, std::move(e)}; }
  static SdkError order_check(OrderParamError e) { return SdkError{Kind::OrderCheckError, {}, {}, {}, std::move(e)}; }
  static SdkError dma(DmaSettingError e) { return SdkError{Kind::DmaError, {}, {}, {}, std::move(e)}; }
  static SdkError contract(ContractParamError e) { return SdkError{Kind::ContractError, {}, {}, {}, std::move(e)}; }

  std::string display() const;
  std::string readable() const;
  std::string_view variant_name() const;
  bool operator==(const SdkError&) const = default;
};

// The unit errors of the transport.
struct Timeout {
  static constexpr std::string_view kText = "The event waited for never came";
  std::string display() const { return std::string(kText); }
  std::string readable() const { return "Timeout"; }
  bool operator==(const Timeout&) const = default;
};

struct ConnectionClosed {
  static constexpr std::string_view kText = "Unable to make method calls because underlying connection is closed";
  std::string display() const { return std::string(kText); }
  std::string readable() const { return "ConnectionClosed"; }
  bool operator==(const ConnectionClosed&) const = default;
};

}  // namespace tolva
