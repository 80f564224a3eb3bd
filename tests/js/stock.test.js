'use strict';
// Stock orders from JavaScript against the fake broker: placeOrder and
// cancelOrder (signed frames, result objects, the notifications that follow,
// the elapsed-time log lines), orderHistory and filledHistory, and the errors
// of the method frame.
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const { CoreSdk, Stock } = require('../../index.js');
const { FakeBroker, notifyFrame, taStatus } = require('./fake_broker/index.js');
const { makeTestCert, verifySha1 } = require('./support/cert_fixtures.js');
const { PERSONAL_ID, ACCOUNTS, DMA_ACCOUNTS, loginScript, dmaReply, stockOrderBody, stockFilledBody } =
  require('./support/login_script.js');
const { waitFor, assertBoundaryError, recordCallbacks, replyThenPush } = require('./support/sdk_session.js');

const work = fs.mkdtempSync(path.join(os.tmpdir(), 'tolva-stock-'));
process.chdir(work); // the log files go to ./log of this directory
const CERT_PASSWORD = 'cert-pw';
const cert = makeTestCert(work, 'user', { id: PERSONAL_ID, password: CERT_PASSWORD, serial: '8A1B' });
const CERT_SERIAL = '35355'; // 0x8A1B

const [STOCK_ACCOUNT, FUTOPT_ACCOUNT] = ACCOUNTS;
const MARKET_ORDER = { buySell: 'Buy', symbol: '2330', quantity: 1000, marketType: 'Common', priceType: 'Market',
  timeInForce: 'ROD', orderType: 'Stock' };
const LIMIT_ORDER = { ...MARKET_ORDER, priceType: 'Limit', price: '580.5', userDef: 'Ab12' };

// The order-result node of a reply, and the object JavaScript receives for it.
const RESULT_NODE = { _oxtp: 0, domn: 1, date: '20240105', lino: 0, sess: 0, txse: '000123', comp: 6460,
  sett: '1234567', comm: 'A0001', symb: '2330', losh: 1, txpt: 10, txsh: 1000, txcn: 0, txtr: 0,
  tttm: '090000123' };
const RESULT_DATA = { functionType: 0, date: '20240105', seqNo: '000123', branchNo: '6460', account: '1234567',
  orderNo: 'A0001', marketType: 'Common', stockNo: '2330', buySell: 'Buy', priceType: 'Market', quantity: 1000,
  timeInForce: 'ROD', orderType: 'Stock', isPreOrder: false, lastTime: '090000123' };
const CLOSED = 'Unable to make method calls because underlying connection is closed';

let broker;
let sdk;
let calls;

function login() {
  const r = sdk.login(PERSONAL_ID, 'pw', cert.p12, CERT_PASSWORD);
  assert.strictEqual(r.isSuccess, true, r.message);
}

test.before(async () => {
  broker = await FakeBroker.start();
  await broker.setReply('AthMFAAUTHN', loginScript());
  sdk = new CoreSdk('stock-test', null, null, broker.url);
  calls = recordCallbacks(sdk);
  login();
});
test.after(async () => {
  sdk.shutdown();
  await broker.close();
});

// The request frames of one operation sent since the last clearFrames.
const sent = (oprn) => broker.framesSync().filter((f) => f.header && f.header._oprn === oprn);

// The lines of today's client log that contain `text`.
function clientLines(text) {
  const file = fs.readdirSync(path.join(work, 'log')).find((f) => f.startsWith('client.log.'));
  return fs.readFileSync(path.join(work, 'log', file), 'utf8').split('\n').filter((l) => l.includes(text));
}
const ELAPSED = (tag) => new RegExp(`^\\[[^\\]]+ INFO\\] \\[${tag}\\]: \\d+(\\.\\d+)?(s|ms|µs|ns)$`);

// Checks the signature fields of a request body and returns the body without them.
function checkSigned(body) {
  const { _sigf: sigf, _sign: sign, _sigs: sigs, ...rest } = body;
  assert.strictEqual(sigs, CERT_SERIAL);
  assert.strictEqual(sigf, Object.keys(rest).join(','));
  const text = Object.values(rest).map((v) => (typeof v === 'string' ? v : JSON.stringify(v))).join(',');
  assert.ok(verifySha1(cert.pubPem, text, sign), `the signature covers ${text}`);
  return rest;
}

test('placeOrder: a market order is sent signed, answered, and followed by its order report and fill', async () => {
  await broker.setReply('SetXBFTXOrd', replyThenPush({ XBFTXORD: RESULT_NODE }, [
    notifyFrame('ICPXBF.XBFTXORD', stockOrderBody('000123')),
    notifyFrame('ICPXBF.XBFTXFIL', stockFilledBody('F0001')),
  ]));
  await broker.clearFrames();
  const before = clientLines('[place_order]: ').length;

  const result = sdk.stock.placeOrder(STOCK_ACCOUNT, MARKET_ORDER);
  assert.deepStrictEqual(result, { isSuccess: true, data: RESULT_DATA });
  assert.deepStrictEqual(Object.keys(result.data), Object.keys(RESULT_DATA));

  const [frame] = sent('SetXBFTXOrd');
  assert.deepStrictEqual(frame.header, { _intf: 'ICPXBF', _oprn: 'SetXBFTXOrd', _requestID: frame.header._requestID });
  assert.deepStrictEqual(Object.keys(frame.body), ['_json', '_oxtp', '_sigf', '_sign', '_sigs', 'clerk', 'comp',
    'domn', 'lino', 'losh', 'sbdm', 'sett', 'symb', 'txcn', 'txpr', 'txpt', 'txsh', 'txtr']);
  assert.deepStrictEqual(checkSigned(frame.body), { _json: 1, _oxtp: '0', clerk: '32800', comp: '6460', domn: '1',
    lino: '0', losh: '1', sbdm: '0', sett: '1234567', symb: '2330', txcn: '0', txpr: null, txpt: '10', txsh: 1000,
    txtr: '0' });

  await waitFor('the order report and the fill', () => calls.order.length === 1 && calls.filled.length === 1);
  const [[err, report]] = calls.order;
  assert.strictEqual(err, null);
  assert.strictEqual(report.isSuccess, true);
  assert.deepStrictEqual([report.data.seqNo, report.data.stockNo, report.data.functionType], ['000123', '2330', 0]);
  assert.deepStrictEqual(calls.filled[0], [null, { date: '20240105', branchNo: '6460', account: '1234567',
    orderNo: 'A0001', stockNo: '2330', buySell: 'Buy', orderType: 'Stock', filledNo: 'F0001', filledAvgPrice: 580.5,
    filledQty: 1000, filledPrice: 581, filledTime: '093000' }]);

  const lines = clientLines('[place_order]');
  assert.match(lines.at(-2), /\[place_order\] account=Account \{ branch_no: "6460".*price_type: Market.*is_async=false$/);
  assert.match(lines.at(-1), ELAPSED('place_order'));
  assert.strictEqual(clientLines('[place_order]: ').length, before + 1);
});

test('placeOrder: the order object and the flag become the request body', async () => {
  await broker.setReply('SetXBFTXOrd', { XBFTXORD: RESULT_NODE });
  const cases = [
    // [order, flag arguments, body keys expected (undefined: absent)]
    [LIMIT_ORDER, [], { txpt: '0', txpr: '580.5', clor: 'Ab12', _asyn: undefined, sess: undefined }],
    [LIMIT_ORDER, [null], { _asyn: undefined }],
    [LIMIT_ORDER, [false], { _asyn: undefined }],
    [LIMIT_ORDER, [true], { _asyn: 2, txpr: '580.5' }],
    [{ ...MARKET_ORDER, marketType: 'Odd', quantity: 5 }, [], { sess: '1', lino: '20', txsh: 5 }],
    [{ ...MARKET_ORDER, marketType: 'IntradayOdd', quantity: 5 }, [], { sess: '0', lino: '20' }],
    [{ ...MARKET_ORDER, marketType: 'EmgOdd', quantity: 5 }, [], { sess: undefined }],
    [{ ...MARKET_ORDER, quantity: 2000.9, price: undefined, userDef: undefined }, [],
      { txsh: 2000, txpr: null, clor: undefined }],
    [{ ...MARKET_ORDER, buySell: 'Sell', timeInForce: 'IOC', orderType: 'DayTrade', extra: 1 }, [],
      { losh: '2', txcn: '20', txtr: '10', extra: undefined }],
  ];
  for (const [order, flag, expected] of cases) {
    await broker.clearFrames();
    const result = sdk.stock.placeOrder(STOCK_ACCOUNT, order, ...flag);
    assert.strictEqual(result.isSuccess, true, result.message);
    const [frame] = sent('SetXBFTXOrd');
    const body = checkSigned(frame.body);
    for (const [key, value] of Object.entries(expected)) {
      assert.deepStrictEqual(body[key], value, `${key} of ${JSON.stringify([order, ...flag])}`);
    }
  }
});

test('placeOrder: argument errors throw before anything is sent or logged', async () => {
  const cases = [
    [[], 'ObjectExpected', 'Failed to get property with field `name` on JsAccount.name'],
    [[{ ...STOCK_ACCOUNT, branchNo: undefined }, MARKET_ORDER], 'InvalidArg', 'Missing field `branchNo`'],
    [[STOCK_ACCOUNT], 'ObjectExpected', 'Failed to get property with field `buySell` on JsOrder.buySell'],
    [[STOCK_ACCOUNT, { ...MARKET_ORDER, buySell: undefined, symbol: undefined }], 'InvalidArg',
      'Missing field `buySell`'],
    [[STOCK_ACCOUNT, { ...MARKET_ORDER, symbol: undefined }], 'InvalidArg', 'Missing field `symbol`'],
    [[STOCK_ACCOUNT, { ...MARKET_ORDER, orderType: undefined }], 'InvalidArg', 'Missing field `orderType`'],
    [[STOCK_ACCOUNT, { ...MARKET_ORDER, buySell: 'buy' }], 'InvalidArg',
      'value `"buy"` does not match any variant of enum `BSAction` on JsOrder.buySell'],
    [[STOCK_ACCOUNT, { ...MARKET_ORDER, marketType: 'Future' }], 'InvalidArg',
      'value `"Future"` does not match any variant of enum `MarketType` on JsOrder.marketType'],
    [[STOCK_ACCOUNT, { ...MARKET_ORDER, priceType: 0 }], 'StringExpected',
      'Failed to convert napi value into enum `PriceType`. StringExpected, Failed to convert JavaScript value '
      + '`Number 0 ` into a string on JsOrder.priceType'],
    [[STOCK_ACCOUNT, { ...MARKET_ORDER, quantity: '1000' }], 'NumberExpected',
      'Failed to convert JavaScript value `String` into a 64-bit integer on JsOrder.quantity'],
    [[STOCK_ACCOUNT, { ...LIMIT_ORDER, price: 580 }], 'StringExpected',
      'Failed to convert JavaScript value `Number 580 ` into a string on JsOrder.price'],
    [[STOCK_ACCOUNT, { ...MARKET_ORDER, userDef: null }], 'StringExpected',
      'Failed to convert JavaScript value `Null` into a string on JsOrder.userDef'],
    [[STOCK_ACCOUNT, MARKET_ORDER, 'yes'], 'BooleanExpected', 'Failed to convert JavaScript value `String` into a boolean'],
  ];
  await broker.clearFrames();
  const lines = clientLines('[place_order]').length;
  for (const [args, code, message] of cases) {
    assertBoundaryError(() => sdk.stock.placeOrder(...args), code, message);
  }
  assert.deepStrictEqual(broker.framesSync(), []);
  assert.strictEqual(clientLines('[place_order]').length, lines);
});

test('placeOrder: refusals send nothing and take no call id; reply failures come back as results', async () => {
  const cases = [
    // [account, order, reply (null: nothing is sent), message]
    [FUTOPT_ACCOUNT, MARKET_ORDER, null, '帳號類別錯誤'],
    [{ ...STOCK_ACCOUNT, account: '0000000' }, MARKET_ORDER, null, '帳號類別錯誤'],
    [STOCK_ACCOUNT, { ...MARKET_ORDER, quantity: 0 }, null, 'Quantity must >= 1, input is 0'],
    [STOCK_ACCOUNT, { ...LIMIT_ORDER, price: undefined }, null, 'Must Provide Price'],
    [STOCK_ACCOUNT, MARKET_ORDER, { TAStatus: taStatus(1, '庫存不足', 'E1') }, '庫存不足'],
    [STOCK_ACCOUNT, MARKET_ORDER, { XBFTXORDX: {} }, '查無資料'],
    [STOCK_ACCOUNT, MARKET_ORDER, { XBFTXORD: { domn: 1 } }, '回傳格式解析失敗: 原因 missing field `date` 請洽所屬營業員'],
  ];
  for (const [account, order, reply, message] of cases) {
    const label = JSON.stringify([account.account, order, reply]);
    await broker.setReply('SetXBFTXOrd', reply === null ? { XBFTXORD: RESULT_NODE } : reply);
    await broker.clearFrames();
    const elapsed = clientLines('[place_order]: ').length;
    const result = sdk.stock.placeOrder(account, order);
    assert.deepStrictEqual(Object.keys(result), ['isSuccess', 'message'], label);
    assert.strictEqual(result.isSuccess, false, label);
    assert.strictEqual(result.message, message, label);
    assert.strictEqual(clientLines('[place_order]: ').length, elapsed + 1, `elapsed time logged: ${label}`);
    assert.strictEqual(sent('SetXBFTXOrd').length, reply === null ? 0 : 1, label);
  }
  // The refusals took no call id: two orders in a row get consecutive ids.
  await broker.setReply('SetXBFTXOrd', { XBFTXORD: RESULT_NODE });
  await broker.clearFrames();
  assert.strictEqual(sdk.stock.placeOrder(STOCK_ACCOUNT, MARKET_ORDER).isSuccess, true);
  assert.strictEqual(sdk.stock.placeOrder(FUTOPT_ACCOUNT, MARKET_ORDER).isSuccess, false);
  assert.strictEqual(sdk.stock.placeOrder(STOCK_ACCOUNT, MARKET_ORDER).isSuccess, true);
  const ids = sent('SetXBFTXOrd').map((f) => Number(f.header._requestID));
  assert.deepStrictEqual(ids, [ids[0], ids[0] + 1]);
});

test('placeOrder: a connection lost during the wait gives the connection error; afterwards the session is out',
  async () => {
    await broker.misbehave('close');
    try {
      assert.deepStrictEqual(sdk.stock.placeOrder(STOCK_ACCOUNT, MARKET_ORDER), { isSuccess: false, message: CLOSED });
    } finally {
      await broker.misbehave(null);
    }
    // The lost connection logs the session out: later calls are refused without sending.
    await waitFor('the disconnect event', () => calls.event.some(([, p]) => p && p[0] === '300'));
    await broker.clearFrames();
    const elapsed = clientLines('[place_order]: ').length;
    assert.deepStrictEqual(sdk.stock.placeOrder(STOCK_ACCOUNT, MARKET_ORDER),
      { isSuccess: false, message: 'Not Login Error' });
    assert.strictEqual(clientLines('[place_order]: ').length, elapsed + 1);
    assert.deepStrictEqual(broker.framesSync(), []);
    login(); // connects again for the tests that follow
  });

test('cancelOrder: the order result goes back signed; the flag; the change report follows', async () => {
  await broker.setReply('SetXBFTXOrd', { XBFTXORD: RESULT_NODE });
  const placed = sdk.stock.placeOrder(STOCK_ACCOUNT, MARKET_ORDER).data;
  const cancelled = { ...RESULT_NODE, _oxtp: 30, txst: 30 };
  await broker.setReply('SetXBFTXOrd', replyThenPush({ XBFTXORD: cancelled }, [
    notifyFrame('ICPXBF.XBFTXORD', stockOrderBody('000123', { _oxtp: 30 })),
  ]));
  const changes = calls.orderChanged.length;
  const elapsed = clientLines('[cancel_order]: ').length;
  for (const [flag, asyn] of [[[], undefined], [[null], undefined], [[false], undefined], [[true], 2]]) {
    await broker.clearFrames();
    const result = sdk.stock.cancelOrder(STOCK_ACCOUNT, placed, ...flag);
    assert.deepStrictEqual(result, { isSuccess: true, data: { ...RESULT_DATA, functionType: 30, status: 30 } });
    const [frame] = sent('SetXBFTXOrd');
    const body = checkSigned(frame.body);
    assert.deepStrictEqual(body, { ...(asyn ? { _asyn: asyn } : {}), _json: 1, _oxtp: '30', asty: '1', clerk: '32800',
      comm: 'A0001', comp: '6460', date: '20240105', domn: '1', lino: '0', sbdm: '0', sett: '1234567', symb: '2330',
      txse: '000123' });
  }
  assert.strictEqual(clientLines('[cancel_order]: ').length, elapsed + 4);
  assert.match(clientLines('[cancel_order]: ').at(-1), ELAPSED('cancel_order'));
  await waitFor('the change reports', () => calls.orderChanged.length === changes + 4);
  assert.strictEqual(calls.orderChanged.at(-1)[1].data.functionType, 30);

  await broker.clearFrames();
  assertBoundaryError(() => sdk.stock.cancelOrder(STOCK_ACCOUNT, placed, 1), 'BooleanExpected',
    'Failed to convert JavaScript value `Number` into a boolean');
  assertBoundaryError(() => sdk.stock.cancelOrder(STOCK_ACCOUNT, { ...placed, seqNo: undefined }), 'InvalidArg',
    'Missing field `seqNo`');
  assertBoundaryError(() => sdk.stock.cancelOrder(STOCK_ACCOUNT, { ...placed, marketType: 'Odd lot' }), 'InvalidArg',
    'value `"Odd lot"` does not match any variant of enum `MarketType` on OrderResult.marketType');
  assert.deepStrictEqual(broker.framesSync(), []);
  // An order result without a stock number cannot be cancelled: nothing is sent.
  const { stockNo, ...noStock } = placed;
  assert.deepStrictEqual(sdk.stock.cancelOrder(STOCK_ACCOUNT, noStock),
    { isSuccess: false, message: '此單無法進行刪改，請使用委託查詢此單狀態' });
  assert.deepStrictEqual(broker.framesSync(), []);
});

function today() {
  const d = new Date(); // local time: TZ is pinned by the test run
  return `${d.getFullYear()}${String(d.getMonth() + 1).padStart(2, '0')}${String(d.getDate()).padStart(2, '0')}`;
}

test('orderHistory: dates in both patterns, the 30-day limit, and the order list', async () => {
  const second = { ...RESULT_NODE, txse: '000124' };
  await broker.setReply('GetXBFTXOrd', [
    { XBFTXORDS: { XBFTXORDS: [RESULT_NODE, second] } },
    { XBFTXORDS: { XBFTXORDS: [] } },
    { XBFTXORDS: {} },
  ]);
  await broker.clearFrames();
  const list = sdk.stock.orderHistory(STOCK_ACCOUNT, '2024/1/5', '20240204');
  assert.deepStrictEqual(list, { isSuccess: true, data: [RESULT_DATA, { ...RESULT_DATA, seqNo: '000124' }] });
  assert.deepStrictEqual(sdk.stock.orderHistory(STOCK_ACCOUNT, '20240105', null), { isSuccess: true, data: [] });
  assert.deepStrictEqual(sdk.stock.orderHistory(STOCK_ACCOUNT, '20240105'), { isSuccess: false, message: '查無資料' });
  const frames = sent('GetXBFTXOrd');
  assert.deepStrictEqual(frames.map((f) => [f.body.date, f.body.date1]), [['20240105', '20240204'],
    ['20240105', undefined], ['20240105', undefined]]);
  assert.deepStrictEqual(frames[0].body, { _json: 1, _verb: 1, _zero: 0, clerk: '32800', comp: '6460',
    date: '20240105', date1: '20240204', domn: '1', sbdm: '0', sett: '1234567' });

  await broker.clearFrames();
  const refusals = [
    [STOCK_ACCOUNT, '2024-01-05', undefined, '日期格式錯誤'],
    [STOCK_ACCOUNT, '20240105', '2024/02/31', '日期格式錯誤'],
    [STOCK_ACCOUNT, '2024/1/5', '2024/2/5', 'Maximum query period is 30 days. Please adjust the parameters.'],
    [FUTOPT_ACCOUNT, '20240105', undefined, '帳號類別錯誤'],
  ];
  for (const [account, start, end, message] of refusals) {
    assert.deepStrictEqual(sdk.stock.orderHistory(account, start, end), { isSuccess: false, message }, start);
  }
  assertBoundaryError(() => sdk.stock.orderHistory(STOCK_ACCOUNT), 'StringExpected',
    'Failed to convert JavaScript value `Undefined` into a string');
  assertBoundaryError(() => sdk.stock.orderHistory(STOCK_ACCOUNT, 20240105), 'StringExpected',
    'Failed to convert JavaScript value `Number 20240105 ` into a string');
  assertBoundaryError(() => sdk.stock.orderHistory(STOCK_ACCOUNT, '20240105', 5), 'StringExpected',
    'Failed to convert JavaScript value `Number 5 ` into a string');
  assert.deepStrictEqual(broker.framesSync(), []);
});

test('filledHistory: optional dates, the fill list, and its refusals', async () => {
  const fill = { date: '20240105', comp: 6460, sett: '1234567', comm: 'A0001', symb: '2330', losh: 2, txtr: 0,
    fxse: 'F1', agpr: 580.5, agsh: 1000, fxpr: 581, fxtm: '093000123' };
  await broker.setReply('GetXBFTXFIL', [{ XBFTXFILS: { XBFTXFILS: [fill] } }, { XBFTXFILS: { XBFTXFILS: [] } }]);
  await broker.clearFrames();
  assert.deepStrictEqual(sdk.stock.filledHistory(STOCK_ACCOUNT), { isSuccess: true, data: [{ date: '20240105',
    branchNo: '6460', account: '1234567', orderNo: 'A0001', stockNo: '2330', buySell: 'Sell', orderType: 'Stock',
    filledNo: 'F1', filledAvgPrice: 580.5, filledQty: 1000, filledPrice: 581, filledTime: '093000123' }] });
  assert.deepStrictEqual(sdk.stock.filledHistory(STOCK_ACCOUNT, null, '2024/1/31'), { isSuccess: true, data: [] });
  assert.deepStrictEqual(sent('GetXBFTXFIL').map((f) => [f.body.date, f.body.date1]),
    [[today(), undefined], [today(), '20240131']]);

  await broker.clearFrames();
  assert.deepStrictEqual(sdk.stock.filledHistory(STOCK_ACCOUNT, '2024.01.05'), { isSuccess: false,
    message: '日期格式錯誤' });
  assert.deepStrictEqual(sdk.stock.filledHistory(STOCK_ACCOUNT, '20240101', '20240201'), { isSuccess: false,
    message: 'Maximum query period is 30 days. Please adjust the parameters.' });
  assertBoundaryError(() => sdk.stock.filledHistory(STOCK_ACCOUNT, 20240101), 'StringExpected',
    'Failed to convert JavaScript value `Number 20240101 ` into a string');
  assert.deepStrictEqual(broker.framesSync(), []);
});

test('a Stock made with new has no session: its arguments are read first, then it throws', async () => {
  const orphan = new Stock();
  await broker.clearFrames();
  assertBoundaryError(() => orphan.placeOrder(STOCK_ACCOUNT, { ...MARKET_ORDER, symbol: undefined }), 'InvalidArg',
    'Missing field `symbol`');
  for (const call of [() => orphan.placeOrder(STOCK_ACCOUNT, MARKET_ORDER),
    () => orphan.orderHistory(STOCK_ACCOUNT, '20240105'), () => orphan.filledHistory(STOCK_ACCOUNT)]) {
    assertBoundaryError(call, 'GenericFailure', '`Stock` object is not tied to a CoreSdk session');
  }
  // The methods of one Stock called on another object, or detached, refuse it.
  assertBoundaryError(() => Stock.prototype.placeOrder.call({}, STOCK_ACCOUNT, MARKET_ORDER), 'InvalidArg',
    'Failed to unwrap exclusive reference of `JsStock` type from napi value');
  assertBoundaryError(() => sdk.stock.orderHistory.call(sdk, STOCK_ACCOUNT, '20240105'), 'InvalidArg',
    'Failed to unwrap exclusive reference of `JsStock` type from napi value');
  assert.deepStrictEqual(broker.framesSync(), []);
});

test('placeOrder in a DMA session: no signature fields, the DMA clerk code', async () => {
  fs.writeFileSync(path.join(work, 'dma_setting.json'), '{}');
  await broker.setReply('AthPWDAUTHN', dmaReply());
  const dma = new CoreSdk('stock-dma-test', null, null, broker.url);
  try {
    assert.strictEqual(dma.dmaLogin(PERSONAL_ID, 'dma-pw').isSuccess, true);
    await broker.setReply('SetXBFTXOrd', { XBFTXORD: { ...RESULT_NODE, sett: DMA_ACCOUNTS[0].account } });
    await broker.clearFrames();
    const result = dma.stock.placeOrder(DMA_ACCOUNTS[0], MARKET_ORDER);
    assert.strictEqual(result.isSuccess, true, result.message);
    const [frame] = sent('SetXBFTXOrd');
    assert.deepStrictEqual(frame.body, { _json: 1, _oxtp: '0', clerk: '32801', comp: '6460', domn: '1', lino: '0',
      losh: '1', sbdm: '0', sett: DMA_ACCOUNTS[0].account, symb: '2330', txcn: '0', txpr: null, txpt: '10',
      txsh: 1000, txtr: '0' });
  } finally {
    dma.shutdown();
  }
});
