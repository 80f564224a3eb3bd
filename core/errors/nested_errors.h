/*
 * Declares the nested error structs, each a kind enum plus the members a kind may fill. Static
 * factories set only the members their kind uses and leave the rest empty or zero. display and
 * readable read kind first and then only the members that kind uses. Defaulted equality compares
 * every member, so two errors are equal only when kind and all payload members match.
 */
#pragma once
// Errors of particular checks and readers, each with its user message. The
// first four are wrapped by SdkError; FutOptSymbolError travels alone.
#include <cstdint>
#include <string>

namespace tolva {

// A certificate failure; text is set only for CertFileOpenFail and CertExpiredError and stays
// empty for the rest.
struct CertificateError {
  enum class Kind {
    CertFileOpenFail,         // text: the system's message on opening the file
    CertFileReadError,
    KeyError,
    PasswordError,
    PrivateKeyGenerateError,
    CertExpiredError,         // text: the certificate's expiry date
    SubjectNotMatchError,
  };
  Kind kind;
  std::string text;

  static CertificateError file_open_fail(std::string message) { return {Kind::CertFileOpenFail, std::move(message)}; }
  static CertificateError expired(std::string date) { return {Kind::CertExpiredError, std::move(date)}; }
  // For kinds without text; using it for a text-carrying kind gives an empty text in both forms.
  static CertificateError of(Kind k) { return {k, {}}; }

  std::string display() const;
  std::string readable() const;
  bool operator==(const CertificateError&) const = default;
};

// A settings-file failure; only FileOpenFail uses text.
struct DmaSettingError {
  enum class Kind {
    FileOpenFail,  // text: the settings file's location
    DmaFileReadError,
    SubjectNotMatchError,
  };
  Kind kind;
  std::string text;

  static DmaSettingError file_open_fail(std::string path) { return {Kind::FileOpenFail, std::move(path)}; }
  static DmaSettingError of(Kind k) { return {k, {}}; }

  std::string display() const;
  std::string readable() const;
  bool operator==(const DmaSettingError&) const = default;
};

// An order-parameter failure; each kind reads at most one of text, number or unsigned_number, as
// marked beside it.
struct OrderParamError {
  enum class Kind {
    ParamError,                   // text
    DateFormatError,
    DateRangeError,
    PriceFormatError,             // text
    QuantityLessThan1Error,       // number
    OddQuantityGreaterThan999Error,  // number
    QuantityUnitError,            // number
    QuantityExceedMax,            // number
    NoPriceError,
    HavePriceError,
    ModifyPricePriceFlagMarketChangeToOtherError,
    ModifyPricePriceFlagOtherChangeToMarketError,
    ModifyPriceParamError,
    UnsupportedUndefinedError,
    FieldEmptyError,              // text: the field name
    BatchOrderLengthTooLong,      // unsigned_number: the largest batch allowed
    NightOrderNotSupportTimeConditionError,
  };
  Kind kind;
  std::string text;
  // Signed, so a zero or negative quantity prints with its sign.
  std::int64_t number = 0;
  std::uint64_t unsigned_number = 0;

  static OrderParamError of(Kind k) { return {k, {}, 0, 0}; }
  static OrderParamError param(std::string value) { return {Kind::ParamError, std::move(value), 0, 0}; }
  static OrderParamError price_format(std::string value) { return {Kind::PriceFormatError, std::move(value), 0, 0}; }
  static OrderParamError field_empty(std::string field) { return {Kind::FieldEmptyError, std::move(field), 0, 0}; }
  // Accepts any kind, but only the four kinds marked number ever show the value.
  static OrderParamError quantity(Kind k, std::int64_t value) { return {k, {}, value, 0}; }
  static OrderParamError batch_too_long(std::uint64_t max) { return {Kind::BatchOrderLengthTooLong, {}, 0, max}; }

  std::string display() const;
  std::string readable() const;
  bool operator==(const OrderParamError&) const = default;
};

// A contract-parameter failure; name and range are reused per kind as marked, and price_format
// stores the value in name.
struct ContractParamError {
  enum class Kind {
    DateFormatError,
    DateOutOfRangeError,  // name, range
    OrderTypeNotMatchForContractError,
    FutOptOrderTypeNotMatchForContractError,
    PriceTypeNotMatchForContractError,
    FutOptPriceTypeNotMatchForContractError,
    MultiConditionSymbolError,
    NotSupportSpreadOrderError,
    NeedTPSLOrderTypeError,
    FutOptTPSLOrderTypeError,
    WrongTPSLPriceType,
    WrongTPSLPrice,
    WrongTPSLTrigger,
    PriceFormatError,  // name holds the value
    UnsupportedUndefinedError,
    TPSLBothNullError,
  };
  Kind kind;
  std::string name;   // DateOutOfRangeError: name; PriceFormatError: value
  std::string range;  // DateOutOfRangeError: range

  static ContractParamError of(Kind k) { return {k, {}, {}}; }
  static ContractParamError date_out_of_range(std::string name, std::string range) {
    return {Kind::DateOutOfRangeError, std::move(name), std::move(range)};
  }
  static ContractParamError price_format(std::string value) { return {Kind::PriceFormatError, std::move(value), {}}; }

  std::string display() const;
  std::string readable() const;
  bool operator==(const ContractParamError&) const = default;
};

// A futures/options symbol failure; only OptYearError and OptWeekCodeError fill text.
struct FutOptSymbolError {
  enum class Kind {
    OptYearError,  // text
    SymbolLengthError,
    OptMonthError,
    SymbolNameError,
    ExpiryDateFormatError,
    ExpiryDateError,
    OptWeekCodeError,  // text
  };
  Kind kind;
  std::string text;

  static FutOptSymbolError of(Kind k) { return {k, {}}; }
  static FutOptSymbolError year(std::string v) { return {Kind::OptYearError, std::move(v)}; }
  static FutOptSymbolError week_code(std::string v) { return {Kind::OptWeekCodeError, std::move(v)}; }

  std::string display() const;
  std::string readable() const;
  bool operator==(const FutOptSymbolError&) const = default;
};

}  // namespace tolva
