'use strict';
// The account object, the login result, the optional-argument readers and the
// reply wait of the service classes, driven through the test probe module.
const test = require('node:test');
const assert = require('node:assert');

const probe = require('./support/probe.js');
const { FakeBroker } = require('./fake_broker/index.js');
const { assertBoundaryError } = require('./support/sdk_session.js');

const account = { name: '王小明', branchNo: '6460', account: '1234567', accountType: 'stock' };


test('JsAccount: four texts in order; extra keys ignored, empty texts accepted', () => {
  const read = probe.accountRoundTrip({ extra: 1, accountType: 'stock', account: '1234567', branchNo: '6460',
    name: '王小明' });
  assert.deepStrictEqual(read, account);
  assert.deepStrictEqual(Object.keys(read), ['name', 'branchNo', 'account', 'accountType']);
  const empty = { name: '', branchNo: '', account: '', accountType: '' };
  assert.deepStrictEqual(probe.accountRoundTrip(empty), empty);
});

test('JsAccount: the first bad key in declared order is the one reported', () => {
  const cases = [
    [{ ...account, branchNo: undefined, account: 5 }, 'InvalidArg', 'Missing field `branchNo`'],
    [{ name: 'n' }, 'InvalidArg', 'Missing field `branchNo`'],
    [{ ...account, name: 5 }, 'StringExpected', /Number 5 .* on JsAccount\.name$/],
    [{ ...account, branchNo: null }, 'StringExpected', /Null.* on JsAccount\.branchNo$/],
    [{ ...account, accountType: { a: 1 } }, 'StringExpected', /Object \{"a":1\}.* on JsAccount\.accountType$/],
    [5, 'InvalidArg', 'Missing field `name`'],
    [undefined, 'ObjectExpected', 'Failed to get property with field `name` on JsAccount.name'],
    [null, 'ObjectExpected', 'Failed to get property with field `name` on JsAccount.name'],
  ];
  for (const [value, code, message] of cases) assertBoundaryError(() => probe.accountRoundTrip(value), code, message);
  // An exception of the object's own getter is the one thrown.
  assert.throws(() => probe.accountRoundTrip({ get name() { throw new RangeError('from the getter'); } }),
    { name: 'RangeError', message: 'from the getter' });
});

test('the login result: accounts as objects, an empty list as [], a failure without data', () => {
  const ok = probe.accountsResult(JSON.stringify({ isSuccess: true,
    data: [['王小明', '6460', '1234567', 'stock'], ['期貨', '9', '7654321', 'futopt']] }));
  assert.deepStrictEqual(Object.keys(ok), ['isSuccess', 'data']);
  assert.deepStrictEqual(ok.data[0], account);
  assert.deepStrictEqual(Object.keys(ok.data[1]), ['name', 'branchNo', 'account', 'accountType']);
  assert.deepStrictEqual(probe.accountsResult('{"isSuccess":true,"data":[]}'), { isSuccess: true, data: [] });
  const failed = probe.accountsResult('{"isSuccess":false,"message":"Login Error"}');
  assert.deepStrictEqual(Object.keys(failed), ['isSuccess', 'message']);
  assert.ok(!('data' in failed));
});

test('optional arguments: undefined and null are absent, anything else goes to the reader', () => {
  const values = [
    ['string', undefined, null], ['string', null, null], ['string', '', ''], ['string', 'x', 'x'],
    ['i64', 7.9, 7], ['i64', -3, -3], ['bool', false, false], ['MarketType', 'Odd', 'Odd'],
    ['HistoryStatus', 'Type6', 'Type6'], ['ConditionStatus', 'Type11', 'Type11'],
  ];
  for (const [reader, value, expected] of values) {
    assert.strictEqual(probe.readOptional(reader, value), expected, `${reader} ${value}`);
  }
  const errors = [
    ['string', 5, 'StringExpected', /Number 5/],
    ['i64', '10', 'NumberExpected', /String/],
    ['bool', 1, 'BooleanExpected', /Number/],
    ['HistoryStatus', 'Type7', 'InvalidArg', 'value `"Type7"` does not match any variant of enum `HistoryStatus`'],
    ['ConditionStatus', 'type1', 'InvalidArg',
      'value `"type1"` does not match any variant of enum `ConditionStatus`'],
    ['HistoryStatus', 'a"b\\', 'InvalidArg', 'value `"a\\"b\\\\"` does not match any variant of enum `HistoryStatus`'],
    ['HistoryStatus', 5, 'StringExpected',
      /^Failed to convert napi value into enum `HistoryStatus`\. StringExpected, .*Number 5/],
  ];
  for (const [reader, value, code, message] of errors) {
    assertBoundaryError(() => probe.readOptional(reader, value), code, message);
  }
});

test('reply wait: the reply comes at once, with the session lock released during the wait', async () => {
  const broker = await FakeBroker.start();
  try {
    await broker.setReply('ProbeWait', { $body: { v: 1 }, $delayMs: 300 });
    const r = probe.sendThenWait(broker.url, 'ProbeWait');
    assert.strictEqual(r.ok, true, r.message);
    assert.deepStrictEqual(JSON.parse(r.reply), { v: 1 });
    assert.strictEqual(r.lockedDuringWait, true);

    // A broker that ends the connection instead of answering: the wait ends at once.
    for (const mode of ['close', 'terminate']) {
      await broker.misbehave(mode);
      const started = Date.now();
      const closed = probe.sendThenWait(broker.url, 'ProbeWait');
      assert.deepStrictEqual([closed.ok, closed.message],
        [false, 'Unable to make method calls because underlying connection is closed'], mode);
      assert.ok(Date.now() - started < 5000, mode);
    }
  } finally {
    await broker.close();
  }
});
