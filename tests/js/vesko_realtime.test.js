'use strict';
// VeskoRealtime: the built-in endpoints of the trading and market-data services.
const test = require('node:test');
const assert = require('node:assert');

const { VeskoRealtime } = require('../../index.js');

test('the getters give the built-in endpoint URLs', () => {
  const r = new VeskoRealtime();
  assert.match(r.tolvaWsUrl, /^wss:\/\/[^/]+\/TASP\/XCPXWS$/);
  assert.match(r.realtimeRestUrl, /^https:\/\/[^/]+\/marketdata$/);
  assert.match(r.realtimeWsNormalUrl, /^wss:\/\/[^/]+\/marketdata$/);
  assert.match(r.realtimeWsSpeedUrl, /^wss:\/\/[^/]+\/marketdata$/);
  assert.notStrictEqual(r.realtimeWsNormalUrl, r.realtimeWsSpeedUrl);
  // Stateless: every instance and every reading gives the same texts.
  const other = new VeskoRealtime();
  for (const name of ['tolvaWsUrl', 'realtimeRestUrl', 'realtimeWsNormalUrl', 'realtimeWsSpeedUrl']) {
    assert.strictEqual(typeof r[name], 'string', name);
    assert.strictEqual(r[name], other[name], name);
  }
});

test('the getters do not look at this and have no setter', () => {
  const proto = VeskoRealtime.prototype;
  for (const name of ['tolvaWsUrl', 'realtimeRestUrl', 'realtimeWsNormalUrl', 'realtimeWsSpeedUrl']) {
    const d = Object.getOwnPropertyDescriptor(proto, name);
    assert.strictEqual(d.set, undefined, name);
    assert.strictEqual(d.get.call({}), new VeskoRealtime()[name], name);
    const r = new VeskoRealtime();
    assert.throws(() => { r[name] = 'changed'; }, TypeError, name);
  }
});
