'use strict';
// The JavaScript surface of the addon: exports, enumerations, classes and the
// errors of the method frame.
const test = require('node:test');
const assert = require('node:assert');

const addon = require('../../index.js');
const { assertBoundaryError } = require('./support/sdk_session.js');

const ENUMS = {
  FutOptConditionMarketType: ['Future', 'Option', 'FutureNight', 'OptionNight'],
  FutOptConditionOrderType: ['New', 'Close'],
  FutOptConditionPriceType: ['Limit', 'Market', 'BidPrice', 'AskPrice', 'MatchedPrice', 'LimitUp', 'LimitDown',
    'Reference', 'RangeMarket'],
  TradingType: ['Reference', 'Index', 'Scheduled'],
  Operator: ['GreaterThanOrEqual', 'LessThanOrEqual', 'GreaterThan', 'LessThan'],
  TriggerContent: ['BidPrice', 'AskPrice', 'MatchedPrice', 'TotalQuantity', 'TotalValue', 'Time'],
  TimeSliceOrderType: ['Type1', 'Type2', 'Type3', 'Type4', 'Type5', 'Type6', 'Type7'],
  StopSign: ['Full', 'Partial', 'UntilEnd'],
  ConditionStatus: ['Type1', 'Type2', 'Type3', 'Type4', 'Type5', 'Type6', 'Type7', 'Type8', 'Type9', 'Type10',
    'Type11'],
  HistoryStatus: ['Type1', 'Type2', 'Type3', 'Type4', 'Type5', 'Type6'],
  BSAction: ['Buy', 'Sell', 'UnSupported', 'UnDefined'],
  TimeInForce: ['ROD', 'FOK', 'IOC', 'UnSupported', 'UnDefined'],
  OrderType: ['Stock', 'Margin', 'Short', 'SBL', 'DayTrade', 'UnSupported', 'UnDefined'],
  FutOptOrderType: ['New', 'Close', 'Auto', 'FdayTrade', 'UnSupported', 'UnDefined'],
  PriceType: ['Limit', 'Market', 'LimitUp', 'LimitDown', 'Reference', 'UnSupported', 'UnDefined'],
  FutOptPriceType: ['Limit', 'Market', 'RangeMarket', 'Reference', 'UnSupported', 'UnDefined'],
  MarketType: ['Common', 'Fixing', 'Odd', 'IntradayOdd', 'Emg', 'EmgOdd', 'UnSupported', 'UnDefined'],
  Market: ['Taiex', 'Taisdaq', 'Taiemg', 'Unsupported'],
  FutOptMarketType: ['Future', 'Option', 'FutureNight', 'OptionNight', 'UnSupported', 'UnDefined'],
  Oxtp: ['NewOrder', 'ModifyPrice', 'ModifyQuantity', 'CancelOrder', 'BatchOrderList', 'BatchOrderDetail',
    'EstimateMargin', 'UnSupported', 'UnDefined'],
  CallPut: ['Call', 'Put', 'UnSupported', 'UnDefined'],
  StockType: ['Stock', 'CovertBond', 'EtfAndEtn'],
  Direction: ['Up', 'Down'],
  ConditionMarketType: ['Common', 'Fixing', 'Odd', 'IntradayOdd'],
  ConditionOrderType: ['Stock', 'Margin', 'Short', 'DayTrade'],
  ConditionPriceType: ['Limit', 'Market', 'BidPrice', 'AskPrice', 'MatchedPrice', 'LimitUp', 'LimitDown',
    'Reference'],
};

// Prototype members of each class in property-table order; getters marked.
const CLASSES = {
  CoreSdk: {
    native: 'JsCoreSDK',
    members: ['accounting:get', 'apikeyDmaLogin', 'apikeyLogin', 'dmaLogin', 'exchangeRealtimeToken', 'futopt:get',
      'futoptAccounting:get', 'innerSetOnEvent', 'innerSetOnFutoptOrder', 'innerSetOnFutoptOrderChanged',
      'innerSetOnOrder', 'innerSetOnOrderChanged', 'login', 'logout', 'realtimeWsUrl', 'recoverEventData',
      'setOnFilled', 'setOnFutoptFilled', 'shutdown', 'stock:get'],
  },
  Stock: {
    native: 'JsStock',
    members: ['batchCancelOrder', 'batchModifyPrice', 'batchModifyQuantity', 'batchOrderDetail', 'batchOrderLists',
      'batchPlaceOrder', 'cancelConditionOrders', 'cancelOrder', 'daytradeAndStockInfo', 'filledHistory',
      'getConditionDaytradeById', 'getConditionHistory', 'getConditionOrder', 'getConditionOrderById',
      'getOrderResults', 'getOrderResultsDetail', 'getTimeSliceOrder', 'getTrailHistory', 'getTrailOrder',
      'makeModifyPriceObj', 'makeModifyQuantityObj', 'marginQuota', 'modifyPrice', 'modifyQuantity',
      'multiCondition', 'multiConditionDayTrade', 'multiConditionStop', 'orderHistory', 'placeOrder',
      'queryReservedStocks', 'queryReserves', 'querySymbolQuote', 'querySymbolSnapshot', 'queryTransferInventory',
      'queryTransfers', 'reserveCash', 'reserveStock', 'singleCondition', 'singleConditionDayTrade',
      'singleConditionStop', 'timeSliceOrder', 'trailProfit', 'transferStock'],
  },
  FutOpt: {
    native: 'JsFutOpt',
    members: ['batchCancelOrder', 'batchModifyLot', 'batchModifyPrice', 'batchOrderDetail', 'batchOrderLists',
      'batchPlaceOrder', 'cancelConditionOrders', 'cancelOrder', 'convertSymbol', 'filledHistory',
      'getConditionHistory', 'getConditionOrder', 'getConditionOrderById', 'getOrderResults',
      'getOrderResultsDetail', 'getTimeSliceOrder', 'getTrailHistory', 'getTrailOrder', 'makeModifyLotObj',
      'makeModifyPriceObj', 'modifyLot', 'modifyPrice', 'multiCondition', 'orderHistory', 'placeOrder',
      'queryEstimateMargin', 'singleCondition', 'timeSliceOrder', 'trailProfit'],
  },
  Accounting: {
    native: 'JsAccounting',
    members: ['bankRemain', 'inventories', 'maintenance', 'querySettlement', 'realizedGainsAndLoses',
      'realizedGainsAndLosesSummary', 'unrealizedGainsAndLoses'],
  },
  FutOptAccounting: {
    native: 'JsFutOptAccounting',
    members: ['closePositionRecord', 'queryHybridPosition', 'queryMarginEquity', 'querySinglePosition'],
  },
  VeskoRealtime: {
    native: 'VeskoRealtime',
    members: ['tolvaWsUrl:get', 'realtimeRestUrl:get', 'realtimeWsNormalUrl:get', 'realtimeWsSpeedUrl:get'],
    ignoresThis: true,
  },
};

// Classes constructed without arguments (CoreSdk connects: see core_sdk.test.js).
const CONSTRUCTIBLE = ['Stock', 'FutOpt', 'Accounting', 'FutOptAccounting', 'VeskoRealtime'];

function member(entry) {
  const [name, kind] = entry.split(':');
  return { name, getter: kind === 'get' };
}

function invoke(cls, entry, self) {
  const { name, getter } = member(entry);
  const d = Object.getOwnPropertyDescriptor(addon[cls].prototype, name);
  return getter ? d.get.call(self) : d.value.call(self);
}

test('exports hold exactly the 26 enumerations and the six classes, enumerations first', () => {
  const names = Object.getOwnPropertyNames(addon);
  assert.deepStrictEqual(names.slice(0, 26), Object.keys(ENUMS));
  assert.deepStrictEqual(names.slice(26).sort(), Object.keys(CLASSES).sort());
  for (const name of names) {
    const d = Object.getOwnPropertyDescriptor(addon, name);
    assert.ok(d.writable && d.enumerable && d.configurable, name);
  }
});

test('every enumeration maps its member names to themselves, in member order', () => {
  for (const [name, members] of Object.entries(ENUMS)) {
    const e = addon[name];
    assert.deepStrictEqual(Object.keys(e), members, name);
    for (const m of members) {
      const d = Object.getOwnPropertyDescriptor(e, m);
      assert.strictEqual(d.value, m, `${name}.${m}`);
      assert.ok(d.writable && d.enumerable && d.configurable, `${name}.${m}`);
    }
    assert.strictEqual(Object.isFrozen(e), false);
  }
  assert.strictEqual(addon.Market.Unsupported, 'Unsupported');
  assert.strictEqual(addon.Market.UnSupported, undefined);
  assert.strictEqual(addon.StockType.CovertBond, 'CovertBond');
  assert.strictEqual(addon.TradingType.Index, 'Index');
});

test('a worker thread loads the addon into its own environment', async () => {
  const { Worker } = require('node:worker_threads');
  addon.Direction.Up = 'changed';
  try {
    const code = `const a = require(${JSON.stringify(require.resolve('../../index.js'))});
      const s = new a.Stock();
      let code = null;
      try { s.placeOrder(); } catch (e) { code = e.message; }
      require('node:worker_threads').parentPort.postMessage([a.Direction.Up, Object.keys(a).length, code]);`;
    const reply = await new Promise((resolve, reject) => {
      const w = new Worker(code, { eval: true });
      w.once('message', resolve);
      w.once('error', reject);
    });
    assert.deepStrictEqual(reply, ['Up', 32, 'Failed to get property with field `name` on JsAccount.name']);
  } finally {
    addon.Direction.Up = 'Up';
  }
});

test('class prototypes carry their members in table order with attributes 7, and no static members', () => {
  for (const [cls, { members }] of Object.entries(CLASSES)) {
    const proto = addon[cls].prototype;
    assert.deepStrictEqual(Object.keys(proto), members.map((m) => member(m).name), cls);
    assert.deepStrictEqual(Object.getOwnPropertyNames(proto).filter((n) => n !== 'constructor').length,
      members.length, cls);
    for (const entry of members) {
      const { name, getter } = member(entry);
      const d = Object.getOwnPropertyDescriptor(proto, name);
      assert.ok(d.enumerable && d.configurable, `${cls}.${name}`);
      if (getter) {
        assert.strictEqual(typeof d.get, 'function', `${cls}.${name}`);
        assert.strictEqual(d.set, undefined, `${cls}.${name}`);
      } else {
        assert.strictEqual(typeof d.value, 'function', `${cls}.${name}`);
        assert.ok(d.writable, `${cls}.${name}`);
      }
    }
    assert.strictEqual(proto.constructor, addon[cls]);
    const statics = Object.getOwnPropertyNames(addon[cls]).filter(
      (n) => !['length', 'name', 'prototype', 'arguments', 'caller'].includes(n));
    assert.deepStrictEqual(statics, [], cls);
  }
  assert.strictEqual(Object.keys(addon.CoreSdk.prototype).length, 20);
});

test('each class is constructed with new through its own constructor', () => {
  for (const cls of CONSTRUCTIBLE) {
    const o = new addon[cls]('ignored', 1);
    assert.ok(o instanceof addon[cls], cls);
    class Sub extends addon[cls] {}
    assert.ok(new Sub() instanceof addon[cls], cls);
    assertBoundaryError(() => addon[cls](), 'GenericFailure',
      `Class constructor ${cls} cannot be invoked without 'new'`);
  }
  assertBoundaryError(() => addon.CoreSdk('client'), 'GenericFailure',
    "Class constructor CoreSdk cannot be invoked without 'new'");
  assertBoundaryError(() => new addon.CoreSdk(), 'StringExpected',
    'Failed to convert JavaScript value `Undefined` into a string');
});

// Members with a body, which tests of their own cover.
const IMPLEMENTED = { Stock: ['cancelOrder', 'filledHistory', 'orderHistory', 'placeOrder'] };

test('members without a body throw GenericFailure "not implemented"', () => {
  for (const cls of CONSTRUCTIBLE.filter((c) => c !== 'VeskoRealtime')) {
    const self = new addon[cls]();
    const members = CLASSES[cls].members.filter((m) => !(IMPLEMENTED[cls] || []).includes(member(m).name));
    for (const entry of members) {
      assertBoundaryError(() => invoke(cls, entry, self), 'GenericFailure',
        `not implemented: ${cls}.${member(entry).name}`);
    }
  }
});

test('a member called on an object that is not of its class throws the unwrap error', () => {
  for (const [cls, { native, members, ignoresThis }] of Object.entries(CLASSES)) {
    if (ignoresThis) continue;
    // A plain object, one that only inherits the prototype, and the objects of every other class.
    const strangers = [{}, Object.create(addon[cls].prototype),
      ...CONSTRUCTIBLE.filter((c) => c !== cls).map((c) => new addon[c]())];
    for (const self of strangers) {
      for (const entry of members) {
        assertBoundaryError(() => invoke(cls, entry, self), 'InvalidArg',
          `Failed to unwrap exclusive reference of \`${native}\` type from napi value`);
      }
    }
  }
});
