'use strict';
// A broker that misbehaves while JavaScript is blocked in a call, end to end
// through the addon: the call comes back with its result or the right error
// (never a hang, never a crash), and the next call on the same CoreSdk
// behaves: it succeeds on a connection that stayed open, or is refused once
// the connection is gone. A broker that closes the connection during
// placeOrder or a login has tests in stock.test.js and core_sdk.test.js.
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const { CoreSdk } = require('../../index.js');
const { FakeBroker } = require('./fake_broker/index.js');
const { makeTestCert } = require('./support/cert_fixtures.js');
const { PERSONAL_ID, ACCOUNTS, loginScript } = require('./support/login_script.js');
const { waitFor, recordCallbacks, eventCodes } = require('./support/sdk_session.js');

const work = fs.mkdtempSync(path.join(os.tmpdir(), 'tolva-faults-'));
process.chdir(work); // the log files go to ./log of this directory
const CERT_PASSWORD = 'cert-pw';
const cert = makeTestCert(work, 'user', { id: PERSONAL_ID, password: CERT_PASSWORD, serial: '0A0B' });

const [STOCK_ACCOUNT] = ACCOUNTS;
const ORDER = { buySell: 'Buy', symbol: '2330', quantity: 1000, marketType: 'Common', priceType: 'Market',
  timeInForce: 'ROD', orderType: 'Stock' };
const RESULT_NODE = { _oxtp: 0, domn: 1, date: '20240105', lino: 0, sess: 0, txse: '000123', comp: 6460,
  sett: '1234567', comm: 'A0001', symb: '2330', losh: 1, txpt: 10, txsh: 1000, txcn: 0, txtr: 0,
  tttm: '090000123' };
const CLOSED = 'Unable to make method calls because underlying connection is closed';
const PARSE = (what) => new RegExp(`^回傳格式解析失敗: 原因 中台回傳 ${what} 錯誤\\(.* at line 1 column \\d+\\) 請洽所屬營業員$`);

// A reply function answering with the frames `texts(id, replyFrame, node)`
// exactly, in order; `node` is RESULT_NODE. It travels to the broker's worker
// as its source text, so the data is written into it.
function rawReply(texts) {
  // eslint-disable-next-line no-new-func
  return new Function('request', `const id = request.header._requestID;
    return { $raw: (${texts.toString()})(id, replyFrame, ${JSON.stringify(RESULT_NODE)}) };`);
}

let broker;
test.before(async () => {
  broker = await FakeBroker.start();
  await broker.setReply('AthMFAAUTHN', loginScript());
});
test.after(async () => {
  await broker.close();
});

function loggedIn(...settings) {
  const sdk = new CoreSdk('faults-test', ...settings, broker.url);
  const r = sdk.login(PERSONAL_ID, 'pw', cert.p12, CERT_PASSWORD);
  assert.strictEqual(r.isSuccess, true, r.message);
  return sdk;
}

test('placeOrder against a misbehaving reply: its result or the right error, then the next order succeeds',
  async () => {
    const sdk = loggedIn(null, null);
    const cases = [
      // [label, misbehaviour, reply, the result's isSuccess, its message]
      ['the reply twice', 'twice', { XBFTXORD: RESULT_NODE }, true],
      ['a reply under an unknown call id first', null,
        rawReply((id, replyFrame, node) => [replyFrame(`${id}9`, { XBFTXORD: {} }), replyFrame(id, { XBFTXORD: node })]),
        true],
      ['texts that are no reply first', null,
        rawReply((id, replyFrame, node) => ['not json', '42', 'null', '[]', '{"TAStatus":{"code":1}}', '{"_requestID":',
          `{"_requestID":"${id}"}{"other":"header"}`, `${'['.repeat(5000)}${']'.repeat(5000)}`,
          replyFrame(id, { XBFTXORD: node })]),
        true],
      ['a reply header cut short', 'malformedHeader', null, false, PARSE('header')],
      ['a reply header without its body', 'headerOnly', null, false, 'empty body'],
      ['a reply body cut short', 'malformedBody', null, false, PARSE('body')],
      ['a reply body nested beyond the reader\'s limit', null,
        rawReply((id, replyFrame) => [replyFrame(id, {}).replace(/\{\}$/,
          `{"XBFTXORD":${'['.repeat(100000)}${']'.repeat(100000)}}`)]),
        false, PARSE('body')],
    ];
    try {
      const connections = (await broker.connections()).length;
      for (const [label, mode, reply, isSuccess, message] of cases) {
        await broker.setReply('SetXBFTXOrd', reply || { XBFTXORD: RESULT_NODE });
        await broker.misbehave(mode);
        let result;
        try {
          result = sdk.stock.placeOrder(STOCK_ACCOUNT, ORDER);
        } finally {
          await broker.misbehave(null);
        }
        assert.strictEqual(result.isSuccess, isSuccess, `${label}: ${result.message}`);
        if (isSuccess) assert.strictEqual(result.data.seqNo, '000123', label);
        else if (message instanceof RegExp) assert.match(result.message, message, label);
        else assert.strictEqual(result.message, message, label);

        await broker.setReply('SetXBFTXOrd', { XBFTXORD: { ...RESULT_NODE, txse: '000999' } });
        const next = sdk.stock.placeOrder(STOCK_ACCOUNT, ORDER);
        assert.strictEqual(next.isSuccess, true, `the order after ${label}: ${next.message}`);
        assert.strictEqual(next.data.seqNo, '000999', `the order after ${label} gets its own reply`);
      }
      assert.strictEqual((await broker.connections()).length, connections, 'one connection throughout');
    } finally {
      sdk.shutdown();
    }
  });

test('a broker that stops answering pings: the waiting order ends with the connection, then the session is out',
  async () => {
    const sdk = loggedIn(1, 1); // a ping every second, the first miss ends the connection
    const calls = recordCallbacks(sdk);
    try {
      await broker.misbehave(['silent', 'ignorePings']);
      const started = Date.now();
      let result;
      try {
        result = sdk.stock.placeOrder(STOCK_ACCOUNT, ORDER);
      } finally {
        await broker.misbehave(null);
      }
      assert.deepStrictEqual(result, { isSuccess: false, message: CLOSED });
      assert.ok(Date.now() - started < 15000, 'ended by the lost connection');
      await waitFor('the missed pong and the disconnect events', () => eventCodes(calls).includes('300'));
      const codes = eventCodes(calls);
      assert.ok(codes.indexOf('301') >= 0 && codes.indexOf('301') < codes.indexOf('300'), codes.join(','));
      assert.deepStrictEqual(sdk.stock.placeOrder(STOCK_ACCOUNT, ORDER), { isSuccess: false, message: 'Not Login Error' });
      // A new login connects again and orders go through.
      assert.strictEqual(sdk.login(PERSONAL_ID, 'pw', cert.p12, CERT_PASSWORD).isSuccess, true);
      await broker.setReply('SetXBFTXOrd', { XBFTXORD: RESULT_NODE });
      assert.strictEqual(sdk.stock.placeOrder(STOCK_ACCOUNT, ORDER).isSuccess, true);
    } finally {
      sdk.shutdown();
    }
  });

test('a query whose connection is dropped: the connection error at once, then the session is out', async () => {
  const sdk = loggedIn(null, null);
  const calls = recordCallbacks(sdk);
  try {
    await broker.misbehave('terminate');
    let result;
    try {
      result = sdk.stock.orderHistory(STOCK_ACCOUNT, '20240105');
    } finally {
      await broker.misbehave(null);
    }
    assert.deepStrictEqual(result, { isSuccess: false, message: CLOSED });
    await waitFor('the disconnect event', () => eventCodes(calls).includes('300'));
    assert.deepStrictEqual(sdk.stock.orderHistory(STOCK_ACCOUNT, '20240105'),
      { isSuccess: false, message: 'Not Login Error' });
  } finally {
    sdk.shutdown();
  }
});
