'use strict';
// The fake broker itself, exercised with a plain `ws` client.
const test = require('node:test');
const assert = require('node:assert');
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const WebSocket = require('ws');

const { FakeBroker, parseRequest, splitValues, requestFrame, taStatus } = require('./fake_broker/index.js');

// A client that queues what it receives.
async function connect(broker, options = {}) {
  const ws = new WebSocket(broker.url, { ca: broker.caFile ? fs.readFileSync(broker.caFile) : undefined, ...options });
  const inbox = [];
  const waiters = [];
  ws.on('message', (data) => {
    inbox.push(data.toString('utf8'));
    while (waiters.length) waiters.shift()();
  });
  await new Promise((resolve, reject) => {
    ws.once('open', resolve);
    ws.once('error', reject);
  });
  ws.next = async (timeoutMs = 2000) => {
    const deadline = Date.now() + timeoutMs;
    while (!inbox.length) {
      const left = deadline - Date.now();
      if (left <= 0) return null;
      await new Promise((resolve) => {
        const t = setTimeout(resolve, left);
        waiters.push(() => {
          clearTimeout(t);
          resolve();
        });
      });
    }
    return inbox.shift();
  };
  ws.request = (id, oprn, body = {}) => ws.send(requestFrame({ _oprn: oprn, _requestID: String(id) }, { _json: 1, ...body }));
  return ws;
}

async function withBroker(options, fn) {
  const broker = await FakeBroker.start(options);
  try {
    await fn(broker);
  } finally {
    await broker.close();
  }
}

test('request frames split into header and body, and nothing else passes', () => {
  const ok = [
    ['{"_oprn":"X","_requestID":"0"}{"_json":1}', { _oprn: 'X', _requestID: '0' }, { _json: 1 }],
    ['{"a":"}{\\""}{"b":["{",{"c":"]"}]}', { a: '}{"' }, { b: ['{', { c: ']' }] }],
    ['{"中":"文"}{"x":{"y":{}}}', { 中: '文' }, { x: { y: {} } }],
  ];
  for (const [text, header, body] of ok) assert.deepStrictEqual(parseRequest(text), { header, body }, text);
  const bad = ['{"a":1}', '{"a":1}{}{}', '{"a":1} {}', '{"a":1}{}\n', '{"a":1}[1]', '{"a":1}{"b":', '', 'x{}',
    '{"a":1}{"b":1}}'];
  for (const text of bad) assert.throws(() => parseRequest(text), SyntaxError, JSON.stringify(text));
  assert.deepStrictEqual(splitValues(' {"a":1}\n{"b":2} 3').values, [{ a: 1 }, { b: 2 }, 3]);
});

test('a scripted reply answers under the request id, and the frame is recorded', () => withBroker({}, async (broker) => {
  await broker.setReply('GetXBFTXFIL', { TAStatus: taStatus(0), XBFTXFIL: [{ ordn: 'A1' }] });
  const ws = await connect(broker);
  ws.request(7, 'GetXBFTXFIL', { comp: '6460', sett: '26' });
  const reply = await ws.next();
  assert.strictEqual(reply,
    '{"_requestID":"7","Z":0,"_code":0}{"TAStatus":{"date":"20240102","time":"093000000","code":0,"count":0},' +
    '"XBFTXFIL":[{"ordn":"A1"}]}');
  const [frame] = broker.framesSync();
  assert.strictEqual(frame.raw, '{"_oprn":"GetXBFTXFIL","_requestID":"7"}{"_json":1,"comp":"6460","sett":"26"}');
  assert.deepStrictEqual(frame.header, { _oprn: 'GetXBFTXFIL', _requestID: '7' });
  assert.deepStrictEqual(frame.body, { _json: 1, comp: '6460', sett: '26' });
  const [conn] = await broker.connections();
  assert.strictEqual(conn.path, '/TASP/XCPXWS');
  assert.strictEqual(conn.headers['sec-websocket-version'], '13');
  ws.close();
}));

test('sequences, reply functions, extra header keys, raw frames and the default reply', () => withBroker({}, async (broker) => {
  await broker.setReply('AthMFAAUTHN', [{ step: 1 }, { step: 2 }]);
  await broker.setReply('Echo', (request, ctx) => ({ $body: { got: request.body.x, count: ctx.count, ok: taStatus(0).code },
    $header: { 'Content-Type': 'text/html' } }));
  await broker.setReply('Raw', (request) => ({ $raw: [`{"_requestID":"${request.header._requestID}"}`, 'second'] }));
  await broker.setReply('Never', null);
  const ws = await connect(broker);
  const bodyOf = (text) => splitValues(text).values[1];
  ws.request(0, 'AthMFAAUTHN');
  assert.deepStrictEqual(bodyOf(await ws.next()), { step: 1 });
  ws.request(1, 'AthMFAAUTHN');
  assert.deepStrictEqual(bodyOf(await ws.next()), { step: 2 });
  ws.request(2, 'AthMFAAUTHN');
  assert.deepStrictEqual(bodyOf(await ws.next()), { step: 2 });
  ws.request(3, 'Echo', { x: 'hello' });
  ws.request(4, 'Echo', { x: 'again' });
  assert.strictEqual(await ws.next(), '{"_requestID":"3","Z":0,"_code":0,"Content-Type":"text/html"}' +
    '{"got":"hello","count":1,"ok":0}');
  assert.deepStrictEqual(bodyOf(await ws.next()), { got: 'again', count: 2, ok: 0 });
  ws.request(5, 'Raw');
  assert.strictEqual(await ws.next(), '{"_requestID":"5"}');
  assert.strictEqual(await ws.next(), 'second');
  ws.request(6, 'Never');
  ws.request(7, 'Unscripted');
  const fallback = splitValues(await ws.next()).values;
  assert.strictEqual(fallback[0]._requestID, '7');
  assert.strictEqual(fallback[1].TAStatus.code, 1);
  assert.match(fallback[1].TAStatus.cause, /Unscripted/);
  ws.close();
}));

test('misbehaviour on demand', () => withBroker({}, async (broker) => {
  await broker.setReply('Q', { a: 1 });
  const cases = [
    ['silent', []],
    ['headerOnly', ['{"_requestID":"1","Z":0,"_code":0}']],
    ['malformedHeader', ['{"_requestID":"1","Z":0,"_code":']],
    ['malformedBody', ['{"_requestID":"1","Z":0,"_code":0}{"TAStatus":']],
    ['unknownId', ['{"_requestID":"unknown-1","Z":0,"_code":0}{"a":1}']],
    ['twice', ['{"_requestID":"1","Z":0,"_code":0}{"a":1}', '{"_requestID":"1","Z":0,"_code":0}{"a":1}']],
  ];
  for (const [mode, expected] of cases) {
    await broker.misbehave(mode);
    const ws = await connect(broker);
    ws.request(1, 'Q');
    const got = [];
    // The expected frames, then a short look for anything more.
    for (let text; (text = await ws.next(got.length < expected.length ? 2000 : 150)) !== null;) got.push(text);
    assert.deepStrictEqual(got, expected, mode);
    ws.close();
  }
  for (const [mode, code] of [['close', 1000], ['terminate', 1006]]) {
    await broker.misbehave(mode);
    const ws = await connect(broker);
    const closed = new Promise((resolve) => ws.once('close', resolve));
    ws.request(1, 'Q');
    assert.strictEqual(await closed, code, mode);
  }
  await broker.misbehave(null);
  const ws = await connect(broker);
  ws.request(9, 'Q');
  assert.strictEqual(await ws.next(), '{"_requestID":"9","Z":0,"_code":0}{"a":1}');
  ws.close();
  await assert.rejects(broker.misbehave('sulk'), /unknown mode sulk/);
}));

test('pings are answered unless ignored; server pings, pushes and disconnects reach the client', () => withBroker({}, async (broker) => {
  const ws = await connect(broker);
  const pong = () => new Promise((resolve) => {
    const t = setTimeout(() => resolve(false), 300);
    ws.once('pong', () => {
      clearTimeout(t);
      resolve(true);
    });
  });
  let p = pong();
  ws.ping('a');
  assert.strictEqual(await p, true);
  await broker.misbehave('ignorePings');
  p = pong();
  ws.ping('b');
  assert.strictEqual(await p, false);
  assert.strictEqual(broker.connectionsSync()[0].pings, 2);

  const pinged = new Promise((resolve) => ws.once('ping', resolve));
  assert.strictEqual(await broker.ping(), 1);
  await pinged;

  assert.strictEqual(await broker.notify('ABC.DEF.XBFTXORD', { domn: 1, _oxtp: 0 }), 1);
  assert.strictEqual(await ws.next(), '{"_c":"TXORD","_t":"ABC.DEF.XBFTXORD","U":"fake-broker"}{"domn":1,"_oxtp":0}');
  await broker.push(['one', 'two']);
  assert.deepStrictEqual([await ws.next(), await ws.next()], ['one', 'two']);

  const closed = new Promise((resolve) => ws.once('close', resolve));
  assert.strictEqual(await broker.disconnect(), 1);
  assert.strictEqual(await closed, 1000);
  await broker.waitForClosed(1);
  assert.strictEqual((await broker.connections())[0].open, false);
}));

test('the broker answers while the test thread is blocked, and its records are readable synchronously', () => withBroker({}, async (broker) => {
  await broker.setReply('Q', (request) => ({ echo: request.body.n }));
  const client = `
    const WebSocket = require(${JSON.stringify(require.resolve('ws'))});
    const ws = new WebSocket(process.argv[1]);
    ws.on('open', () => ws.send('{"_oprn":"Q","_requestID":"41"}{"n":42}'));
    ws.on('message', (m) => { process.stdout.write(m.toString()); ws.close(); });`;
  // execFileSync blocks this thread for the whole exchange, as an addon call does.
  const out = execFileSync(process.execPath, ['-e', client, broker.url], { encoding: 'utf8', timeout: 10000 });
  assert.strictEqual(out, '{"_requestID":"41","Z":0,"_code":0}{"echo":42}');
  const frames = broker.framesSync();
  assert.strictEqual(frames.length, 1);
  assert.deepStrictEqual(frames[0].body, { n: 42 });
  await broker.clearFrames();
  assert.deepStrictEqual(broker.framesSync(), []);
  broker.setReplySync('Q', { later: true });
  const ws = await connect(broker);
  ws.send('not a request');
  await broker.waitForFrames(1);
  assert.deepStrictEqual(Object.keys(broker.framesSync()[0]).sort(), ['at', 'conn', 'error', 'raw']);
  ws.request(1, 'Q');
  assert.strictEqual(await ws.next(), '{"_requestID":"1","Z":0,"_code":0}{"later":true}');
  ws.close();
}));

test('wss with a certificate of the test CA: trusted through the CA file only', () => withBroker({ tls: true }, async (broker) => {
  assert.match(broker.url, /^wss:\/\/localhost:\d+\/TASP\/XCPXWS$/);
  await broker.setReply('Q', { secure: true });
  const ws = await connect(broker);
  ws.request(3, 'Q');
  assert.strictEqual(await ws.next(), '{"_requestID":"3","Z":0,"_code":0}{"secure":true}');
  assert.strictEqual(broker.connectionsSync()[0].servername, 'localhost');
  ws.close();
  // Without the CA the certificate is refused; with the CA but another host name too.
  await assert.rejects(connect(broker, { ca: undefined }), /self[- ]signed|unable to verify|local issuer/i);
  await assert.rejects(connect(broker, { servername: 'broker.invalid' }), /altnames|does not match/i);
}));
