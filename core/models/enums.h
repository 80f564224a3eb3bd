/*
 * Declares each SDK enumeration through TOLVA_ENUM, which builds kMembers from the stringified
 * member list. A member's numeric value is therefore also its index into kMembers, and both
 * enum_name and enum_from_name depend on the written order. for_each_exported_enum walks a
 * separate hand-written list, so a new enumeration must be added there too before it is visited.
 * The readable form of every enumeration here is its member name.
 */
#pragma once
// The string enumerations of the SDK, in the order JavaScript sees them. The
// value of each member at the boundary is its own name.
#include <string>

#include "common/readable.h"
#include "models/enum_traits.h"

namespace tolva {

// Member names repeat across enumerations (Future, Limit, Reference and others) without clashing,
// because each one is an enum class.
TOLVA_ENUM(FutOptConditionMarketType, Future, Option, FutureNight, OptionNight);
TOLVA_ENUM(FutOptConditionOrderType, New, Close);
TOLVA_ENUM(FutOptConditionPriceType, Limit, Market, BidPrice, AskPrice, MatchedPrice, LimitUp, LimitDown, Reference,
           RangeMarket);
TOLVA_ENUM(TradingType, Reference, Index, Scheduled);
TOLVA_ENUM(Operator, GreaterThanOrEqual, LessThanOrEqual, GreaterThan, LessThan);
TOLVA_ENUM(TriggerContent, BidPrice, AskPrice, MatchedPrice, TotalQuantity, TotalValue, Time);
TOLVA_ENUM(TimeSliceOrderType, Type1, Type2, Type3, Type4, Type5, Type6, Type7);
TOLVA_ENUM(StopSign, Full, Partial, UntilEnd);
TOLVA_ENUM(ConditionStatus, Type1, Type2, Type3, Type4, Type5, Type6, Type7, Type8, Type9, Type10, Type11);
TOLVA_ENUM(HistoryStatus, Type1, Type2, Type3, Type4, Type5, Type6);
// Enumerations read through enum_from_reply_code in orders/codes.h need both UnSupported and
// UnDefined, which it returns for codes outside the table. Market spells Unsupported differently
// and has no UnDefined.
TOLVA_ENUM(BSAction, Buy, Sell, UnSupported, UnDefined);
TOLVA_ENUM(TimeInForce, ROD, FOK, IOC, UnSupported, UnDefined);
TOLVA_ENUM(OrderType, Stock, Margin, Short, SBL, DayTrade, UnSupported, UnDefined);
TOLVA_ENUM(FutOptOrderType, New, Close, Auto, FdayTrade, UnSupported, UnDefined);
TOLVA_ENUM(PriceType, Limit, Market, LimitUp, LimitDown, Reference, UnSupported, UnDefined);
TOLVA_ENUM(FutOptPriceType, Limit, Market, RangeMarket, Reference, UnSupported, UnDefined);
TOLVA_ENUM(MarketType, Common, Fixing, Odd, IntradayOdd, Emg, EmgOdd, UnSupported, UnDefined);
TOLVA_ENUM(Market, Taiex, Taisdaq, Taiemg, Unsupported);
TOLVA_ENUM(FutOptMarketType, Future, Option, FutureNight, OptionNight, UnSupported, UnDefined);
TOLVA_ENUM(Oxtp, NewOrder, ModifyPrice, ModifyQuantity, CancelOrder, BatchOrderList, BatchOrderDetail, EstimateMargin,
           UnSupported, UnDefined);
TOLVA_ENUM(CallPut, Call, Put, UnSupported, UnDefined);
TOLVA_ENUM(StockType, Stock, CovertBond, EtfAndEtn);
TOLVA_ENUM(Direction, Up, Down);
TOLVA_ENUM(ConditionMarketType, Common, Fixing, Odd, IntradayOdd);
TOLVA_ENUM(ConditionOrderType, Stock, Margin, Short, DayTrade);
TOLVA_ENUM(ConditionPriceType, Limit, Market, BidPrice, AskPrice, MatchedPrice, LimitUp, LimitDown, Reference);

// The readable form of a member is its name, unquoted.
template <class E, class = decltype(EnumTraits<E>::kName)>
void append_readable(std::string& out, E e) {
  // A value outside the member list, such as an integer cast past the last member, gives an empty
  // name, so nothing is appended.
  out.append(enum_name(e));
}

// Visits every exported enumeration in export order: f.template operator()<E>().
template <class F>
void for_each_exported_enum(F&& f) {
  // Each call instantiates f's call operator for one type, and this order repeats the declaration
  // order above.
  f.template operator()<FutOptConditionMarketType>();
  f.template operator()<FutOptConditionOrderType>();
  f.template operator()<FutOptConditionPriceType>();
  f.template operator()<TradingType>();
  f.template operator()<Operator>();
  f.template operator()<TriggerContent>();
  f.template operator()<TimeSliceOrderType>();
  f.template operator()<StopSign>();
  f.template operator()<ConditionStatus>();
  f.template operator()<HistoryStatus>();
  f.template operator()<BSAction>();
  f.template operator()<TimeInForce>();
  f.template operator()<OrderType>();
  f.template operator()<FutOptOrderType>();
  f.template operator()<PriceType>();
  f.template operator()<FutOptPriceType>();
  f.template operator()<MarketType>();
  f.template operator()<Market>();
  f.template operator()<FutOptMarketType>();
  f.template operator()<Oxtp>();
  f.template operator()<CallPut>();
  f.template operator()<StockType>();
  f.template operator()<Direction>();
  f.template operator()<ConditionMarketType>();
  f.template operator()<ConditionOrderType>();
  f.template operator()<ConditionPriceType>();
}

}  // namespace tolva
