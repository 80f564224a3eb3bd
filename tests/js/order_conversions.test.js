'use strict';
// JavaScript forms of order results, fills and their result objects, driven
// through the test probe module.
const test = require('node:test');
const assert = require('node:assert');

const probe = require('./support/probe.js');

const ORDER_KEYS = ['functionType', 'date', 'seqNo', 'branchNo', 'account', 'orderNo', 'assetType', 'market',
  'marketType', 'stockNo', 'buySell', 'priceType', 'price', 'quantity', 'timeInForce', 'orderType', 'isPreOrder',
  'status', 'afterPriceType', 'afterPrice', 'unit', 'afterQty', 'filledQty', 'filledMoney', 'beforeQty',
  'beforePrice', 'userDef', 'lastTime', 'details', 'errorMessage'];
const ALWAYS = ['date', 'seqNo', 'branchNo', 'account', 'marketType', 'isPreOrder', 'lastTime'];
const DETAIL_KEYS = ['functionType', 'modifiedTime', 'beforeQty', 'afterQty', 'beforePrice', 'afterPrice',
  'filledMoney', 'status', 'errMsg'];

const minimal = { domn: 1, date: '20240105', txse: '000123', comp: 6460, sett: '9809789' };

const fullStock = {
  ...minimal, _oxtp: 0, lino: 20, sess: 1, comm: 'A0001', asty: 0, mark: 'TAIEX', symb: '2330', losh: 1,
  txpt: 0, txpr: 580.5, txsh: 2000, txcn: 0, txst: 0, ttst: 30, txtr: 3, ttpt: 10, txvp: 581, txun: 1000,
  txvs: 1000, txex: 1000, txem: 580500.5, ttov: 2000, ttor: 580, clor: 'memo', tttm: '093000', ttec: 'e',
  XBFTXSTTS: { XBFTXSTTS: [
    { tttp: 50, tttm: '093001', ttov: 4, ttva: 2, ttor: 1000, ttra: 600, ttst: 30, ttec: 'x' },
    { tttm: '093002' },
  ] },
};

const fromBackend = (record) => probe.orderResultFromBackend(JSON.stringify(record));

test('an order result lists its keys in record order and leaves absent ones out', () => {
  const full = fromBackend(fullStock);
  assert.deepStrictEqual(Object.keys(full), ORDER_KEYS);
  assert.strictEqual(full.marketType, 'Odd');
  assert.strictEqual(full.buySell, 'Buy');
  assert.strictEqual(full.afterPriceType, 'Market');
  assert.strictEqual(full.isPreOrder, true);
  assert.strictEqual(full.filledMoney, 580501);
  assert.deepStrictEqual(full.details, [
    { functionType: 50, modifiedTime: '093001', beforeQty: 4, afterQty: 2, beforePrice: 250, afterPrice: 300,
      filledMoney: 600, status: 30, errMsg: 'x' },
    { modifiedTime: '093002' },
  ]);
  assert.deepStrictEqual(Object.keys(full.details[0]), DETAIL_KEYS);

  const bare = fromBackend(minimal);
  assert.deepStrictEqual(Object.keys(bare), ALWAYS);
  assert.strictEqual(bare.marketType, 'UnSupported');  // no lino, no sess
  assert.strictEqual(bare.lastTime, '');
  assert.ok(!('details' in bare) && !('status' in bare) && !('errorMessage' in bare));
});

test('history details: empty list, undecodable codes and zero quantities', () => {
  assert.deepStrictEqual(fromBackend({ ...minimal, XBFTXSTTS: { XBFTXSTTS: [] } }).details, []);
  assert.ok(!('details' in fromBackend({ ...minimal, XBFTXSTTS: 5 })));

  const zero = fromBackend({ ...minimal, XBFTXSTTS: { XBFTXSTTS: [{ tttp: 50, tttm: 't', ttov: 0, ttor: 10, ttra: 20, ttva: 0 }] } });
  assert.deepStrictEqual(zero.details, [{ functionType: 50, modifiedTime: 't', beforeQty: 0, afterQty: 0, filledMoney: 20 }]);

  const odd = fromBackend({ ...minimal, losh: 101, txpt: 99, lino: 0, sess: 0 });
  assert.strictEqual(odd.buySell, 'UnSupported');
  assert.strictEqual(odd.priceType, 'UnDefined');
  assert.strictEqual(odd.marketType, 'Common');
});

test('64-bit values cross as plain numbers', () => {
  // 2^53 + 1 is written into the text by hand: a JavaScript number cannot hold it
  const text = JSON.stringify({ ...minimal, txem: 1e19 }).replace('}', ',"txsh":9007199254740993}');
  const big = probe.orderResultFromBackend(text);
  assert.strictEqual(typeof big.quantity, 'number');
  assert.strictEqual(big.quantity, 2 ** 53);
  assert.strictEqual(big.filledMoney, 9223372036854775807);
});

test('an order result read back from JavaScript equals the one written', () => {
  const full = fromBackend(fullStock);
  assert.deepStrictEqual(probe.orderResultRoundTrip(full), full);
  const bare = fromBackend(minimal);
  assert.deepStrictEqual(probe.orderResultRoundTrip(bare), bare);
  // undefined is absent; unknown keys are ignored
  assert.deepStrictEqual(probe.orderResultRoundTrip({ ...bare, orderNo: undefined, extra: 1 }), bare);
});

test('reading an order result from JavaScript reports the first bad key', () => {
  const base = fromBackend({ ...fullStock });
  const without = (key) => { const o = { ...base }; delete o[key]; return o; };
  const cases = [
    [without('lastTime'), 'InvalidArg', 'Missing field `lastTime`'],
    [(() => { const o = without('seqNo'); delete o.account; return o; })(), 'InvalidArg', 'Missing field `seqNo`'],
    [{ ...base, date: null }, 'StringExpected', / on OrderResult\.date$/],
    [{ ...base, orderNo: null }, 'StringExpected', / on OrderResult\.orderNo$/],
    [{ ...base, quantity: '10' }, 'NumberExpected', / on OrderResult\.quantity$/],
    [{ ...base, isPreOrder: 1 }, 'BooleanExpected', / on OrderResult\.isPreOrder$/],
    [{ ...base, marketType: 'common' },
      'InvalidArg', 'value `"common"` does not match any variant of enum `MarketType` on OrderResult.marketType'],
    [{ ...base, buySell: null }, 'StringExpected',
      /^Failed to convert napi value into enum `BSAction`\. StringExpected, .* on OrderResult\.buySell$/],
    [{ ...base, details: null }, 'InvalidArg', 'Given napi value is not an array on OrderResult.details'],
    [{ ...base, details: [{ beforeQty: 1 }] }, 'InvalidArg', 'Missing field `modifiedTime` on OrderResult.details'],
    [{ ...base, details: [{ modifiedTime: 't' }, { modifiedTime: 't', beforeQty: '1' }] },
      'NumberExpected', / on OrderDetail\.beforeQty on OrderResult\.details$/],
    [{ ...base, details: [{ modifiedTime: 't', errMsg: 5 }] },
      'StringExpected', / on OrderDetail\.errMsg on OrderResult\.details$/],
  ];
  for (const [value, code, message] of cases) {
    assert.throws(() => probe.orderResultRoundTrip(value), (e) => {
      assert.strictEqual(e.code, code);
      if (message instanceof RegExp) assert.match(e.message, message);
      else assert.strictEqual(e.message, message);
      return true;
    });
  }
  // a stock entry has no errorMessage: it is ignored like any other key
  const entry = probe.orderResultRoundTrip({ ...base, details: [{ modifiedTime: 't', errorMessage: 5 }] }).details;
  assert.deepStrictEqual(entry, [{ modifiedTime: 't' }]);
});

const FUTOPT_KEYS = ['functionType', 'date', 'seqNo', 'branchNo', 'account', 'orderNo', 'assetType', 'market',
  'marketType', 'symbol', 'unit', 'currency', 'expiryDate', 'strikePrice', 'callPut', 'buySell', 'symbolLeg2',
  'expiryDateLeg2', 'strikePriceLeg2', 'callPutLeg2', 'buySellLeg2', 'priceType', 'price', 'afterPrice', 'lot',
  'afterLot', 'timeInForce', 'orderType', 'status', 'isPreOrder', 'afterPriceType', 'filledLot', 'filledMoney',
  'beforeLot', 'beforePrice', 'userDef', 'lastTime', 'details', 'errorMessage'];

const fullFutOpt = {
  ...minimal, domn: 2, _oxtp: 0, lino: 31, sess: 0, comm: 'B1', asty: 1, mark: 'TAIFEX', symb: 'TXO', txun: 1,
  curr: 'TWD', exdt: 202406, stpr: 185000, capu: 1, losh: 1, sesy: 'TXO2', seed: 202407, sesp: 186000, secp: 2,
  sels: 2, txpt: 15, txpr: 10.5, txvp: 11, txsh: 3, txvs: 2, txcn: 20, txtr: 2, txst: 10, ttst: 14, txex: 1,
  txem: 2.5, txtm: '0930', ttov: 3, ttor: 10, ttpt: 0, clor: 'u', ttec: 'e', ttck: '9090',
  XBFTXSTTS: { XBFTXSTTS: [{ tttp: 50, tttm: 't', ttov: 2, ttor: 1000, ttra: 3000, ttck: '9090', ttst: 4, ttec: 'x' }] },
};

test('a futures/options order result: keys, derived fields and round trip', () => {
  const full = probe.futoptOrderResultFromBackend(JSON.stringify(fullFutOpt));
  assert.deepStrictEqual(Object.keys(full), FUTOPT_KEYS);
  assert.strictEqual(full.marketType, 'FutureNight');
  assert.strictEqual(full.strikePrice, 18500);
  assert.strictEqual(full.callPut, 'Call');
  assert.strictEqual(full.orderType, 'Auto');
  assert.strictEqual(full.priceType, 'RangeMarket');
  assert.strictEqual(full.status, 4);
  assert.strictEqual(full.errorMessage, '交易所穩定價格機制啟動，剩餘口數已取消');
  assert.deepStrictEqual(Object.keys(full.details[0]), ['functionType', 'modifiedTime', 'beforeLot', 'beforePrice',
    'afterPrice', 'filledMoney', 'errorMessage', 'status', 'errMsg']);
  assert.deepStrictEqual(probe.futoptOrderResultRoundTrip(full), full);

  const bare = probe.futoptOrderResultFromBackend(JSON.stringify({ ...minimal, domn: 2 }));
  assert.deepStrictEqual(Object.keys(bare), ALWAYS);
  assert.strictEqual(bare.marketType, 'UnDefined');

  assert.throws(() => probe.futoptOrderResultRoundTrip({ ...full, details: [{}] }),
    { code: 'InvalidArg', message: 'Missing field `modifiedTime` on FutOptOrderResult.details' });
  assert.throws(() => probe.futoptOrderResultRoundTrip({ ...full, strikePrice: '1' }),
    { code: 'NumberExpected', message: /on FutOptOrderResult\.strikePrice$/ });
  assert.throws(() => probe.futoptOrderResultRoundTrip({ ...full, details: [{ modifiedTime: 't', errorMessage: 1 }] }),
    { code: 'StringExpected', message: / on FutOptOrderDetail\.errorMessage on FutOptOrderResult\.details$/ });
  assert.throws(() => probe.futoptOrderResultFromBackend(JSON.stringify({ ...minimal, capu: 3 })),
    { message: '3 parse CallPut to Enum error' });
});

test('fills are bare objects with their keys in order', () => {
  const fill = { date: '20240105', comp: 646, sett: '1234567', comm: 'A0001', symb: '2330', losh: 2, txtr: 0,
    fxse: 'F1', agpr: 580.5, agsh: 1000, fxpr: 581, fxtm: '093000' };
  const stock = probe.filledFromBackend(JSON.stringify(fill));
  assert.deepStrictEqual(Object.keys(stock), ['date', 'branchNo', 'account', 'orderNo', 'stockNo', 'buySell',
    'orderType', 'filledNo', 'filledAvgPrice', 'filledQty', 'filledPrice', 'filledTime']);
  assert.strictEqual(stock.branchNo, '646');
  assert.strictEqual(stock.buySell, 'Sell');
  const full = probe.filledFromBackend(JSON.stringify({ ...fill, txse: 'S', clor: 'u' }));
  assert.deepStrictEqual(Object.keys(full).slice(-7), ['seqNo', 'filledNo', 'filledAvgPrice', 'filledQty',
    'filledPrice', 'filledTime', 'userDef']);

  const futopt = probe.futoptFilledFromBackend(JSON.stringify({ ...fill, txse: 'S', clor: 'u', txtr: 1 }));
  assert.deepStrictEqual(Object.keys(futopt), ['date', 'branchNo', 'account', 'orderNo', 'symbol', 'buySell',
    'orderType', 'seqNo', 'userDef', 'filledNo', 'filledAvgPrice', 'filledLot', 'filledPrice', 'filledTime']);
  const strikeOnly = probe.futoptFilledFromBackend(JSON.stringify({ ...fill, stpr: 125, sels: 1 }));
  assert.deepStrictEqual(Object.keys(strikeOnly).slice(-3), ['filledTime', 'strikePrice', 'buySellLeg2']);
  assert.strictEqual(strikeOnly.strikePrice, 12.5);
  assert.throws(() => probe.filledFromBackend(JSON.stringify({ ...fill, agsh: 1.0 + 0.5 })),
    { message: 'invalid type: floating point `1.5`, expected i32' });
});

test('result objects: isSuccess, data, message in that order, absent keys left out', () => {
  const ok = probe.orderReplyResult(JSON.stringify({ XBFTXORD: { ...minimal, lino: 0, sess: 0 } }));
  assert.deepStrictEqual(Object.keys(ok), ['isSuccess', 'data']);
  assert.strictEqual(ok.isSuccess, true);
  assert.strictEqual(ok.data.marketType, 'Common');
  assert.ok(!('message' in ok));

  const missing = probe.orderReplyResult('{}');
  assert.deepStrictEqual(missing, { isSuccess: false, message: '查無資料' });
  assert.deepStrictEqual(Object.keys(missing), ['isSuccess', 'message']);

  const unreadable = probe.orderReplyResult(JSON.stringify({ XBFTXORD: { ...minimal, date: 5 } }));
  assert.strictEqual(unreadable.isSuccess, false);
  assert.match(unreadable.message, /invalid type: integer `5`, expected a string/);

  const empty = probe.orderListReplyResult(JSON.stringify({ XBFTXORDS: { XBFTXORDS: [] } }));
  assert.deepStrictEqual(empty, { isSuccess: true, data: [] });
  const two = probe.futoptOrderListReplyResult(JSON.stringify({ XBFTXORDS: { XBFTXORDS: [
    { ...minimal, domn: 2, lino: 1 }, { ...minimal, domn: 2, lino: 2, txse: '2' }] } }));
  assert.deepStrictEqual(two.data.map((o) => [o.seqNo, o.marketType]), [['000123', 'Future'], ['2', 'Option']]);
  assert.strictEqual(probe.futoptOrderReplyResult('{"XBFTXORD":[]}').isSuccess, false);

  assert.deepStrictEqual(probe.filledListResult('[]'), { isSuccess: true, data: [] });
  assert.deepStrictEqual(probe.futoptFilledListResult('{}'),
    { isSuccess: false, message: 'invalid type: map, expected a sequence' });
});

test('order notification payloads carry the message beside the record', () => {
  const stock = probe.stockOrderNotification(JSON.stringify({ ...minimal, lino: 0, sess: 0, txen: 'A', txec: 'B' }));
  assert.deepStrictEqual(Object.keys(stock), ['isSuccess', 'data', 'message']);
  assert.strictEqual(stock.message, '[A]B');
  const futopt = probe.futoptOrderNotification(JSON.stringify({ ...minimal, domn: 2, lino: 1 }));
  assert.deepStrictEqual(Object.keys(futopt), ['isSuccess', 'data']);
  assert.throws(() => probe.stockOrderNotification('{"domn":1}'), { message: 'missing field `date`' });
});
