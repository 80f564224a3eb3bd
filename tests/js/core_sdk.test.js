'use strict';
// CoreSdk against the fake broker: construction, the service objects, the
// password login, logout, shutdown and the callbacks with their dispatcher.
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const addon = require('../../index.js');
const { FakeBroker, notifyFrame, taStatus } = require('./fake_broker/index.js');
const { makeTestCert, verifySha1 } = require('./support/cert_fixtures.js');
const {
  PERSONAL_ID, ACCOUNTS, loginScript, stockOrderBody, futoptOrderBody, stockFilledBody,
} = require('./support/login_script.js');
const { waitFor, assertBoundaryError, recordCallbacks, eventCodes } = require('./support/sdk_session.js');

const { CoreSdk, Stock, Accounting, FutOpt, FutOptAccounting } = addon;

// The log files go to ./log of a directory of this test's own.
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'tolva-core-sdk-'));
process.chdir(work);
const CERT_PASSWORD = 'cert-pw';
const certs = {
  user: makeTestCert(work, 'user', { id: PERSONAL_ID, password: CERT_PASSWORD }),
};
certs.byId = makeTestCert(work, 'by-id', { id: PERSONAL_ID, password: PERSONAL_ID, serial: '2A', key: certs.user.keyPem });

const DISPATCHER_THREAD = 'tolva_event_lis'; // "tolva_event_listener" cut to Linux's 15 bytes

function threadNames() {
  const names = [];
  for (const tid of fs.readdirSync('/proc/self/task')) {
    try {
      names.push(fs.readFileSync(`/proc/self/task/${tid}/comm`, 'utf8').trim());
    } catch {
      // the thread ended meanwhile
    }
  }
  return names;
}
const dispatcherThreads = () => threadNames().filter((n) => n === DISPATCHER_THREAD).length;

let broker;

test.before(async () => {
  broker = await FakeBroker.start();
});
test.after(async () => {
  await broker.close();
});

// A CoreSdk on the broker, shut down after `fn`.
// Waits until its dispatcher thread has ended too.
async function withSdk(fn, args = [null, null]) {
  const threads = dispatcherThreads();
  const sdk = new CoreSdk('node-test', ...args, broker.url);
  try {
    await fn(sdk);
  } finally {
    sdk.shutdown();
  }
  await waitFor('the dispatcher thread to end', () => dispatcherThreads() <= threads);
}

test('constructor arguments: errors open no connection and leave no thread', async () => {
  const before = (await broker.connections()).length;
  const threads = dispatcherThreads();
  assertBoundaryError(() => new CoreSdk(), 'StringExpected', /Undefined/);
  assertBoundaryError(() => new CoreSdk(5, null, null, broker.url), 'StringExpected', /Number 5/);
  assertBoundaryError(() => new CoreSdk('c', '30', null, broker.url), 'NumberExpected', /String/);
  assertBoundaryError(() => new CoreSdk('c', null, null, 7), 'StringExpected', /Number 7/);
  assertBoundaryError(() => new CoreSdk('c', null, null, ''), 'GenericFailure', /^ConfigUrl error, /);
  assertBoundaryError(() => new CoreSdk('c', null, null, 'not a url'), 'GenericFailure', /^ConfigUrl error, /);
  // Nothing listens on port 1.
  assert.throws(() => new CoreSdk('c', null, null, 'ws://127.0.0.1:1/TASP/XCPXWS'), { code: 'GenericFailure' });
  assert.strictEqual((await broker.connections()).length, before);
  assert.strictEqual(dispatcherThreads(), threads);
});

test('construction connects and starts the dispatcher; the getters hand out the same service objects', async () => {
  const threads = dispatcherThreads();
  const before = (await broker.connections()).length;
  await withSdk(async (sdk) => {
    const conns = await broker.connections();
    assert.strictEqual(conns.length, before + 1);
    assert.strictEqual(conns[before].path, '/TASP/XCPXWS');
    assert.strictEqual(dispatcherThreads(), threads + 1);
    for (const [name, cls] of [['stock', Stock], ['accounting', Accounting], ['futopt', FutOpt],
      ['futoptAccounting', FutOptAccounting]]) {
      const o = sdk[name];
      assert.ok(o instanceof cls, name);
      assert.strictEqual(sdk[name], o, name);
    }
    const other = new CoreSdk('other', null, null, broker.url);
    assert.notStrictEqual(other.stock, sdk.stock);
    other.shutdown();
  });
});

test('shutdown ends the dispatcher thread at once and stops every callback; a second shutdown is harmless',
  async () => {
    const threads = dispatcherThreads();
    const sdk = new CoreSdk('node-test', undefined, undefined, broker.url);
    const calls = recordCallbacks(sdk);
    assert.strictEqual(dispatcherThreads(), threads + 1);
    const started = Date.now();
    sdk.shutdown();
    await waitFor('the dispatcher thread to end', () => dispatcherThreads() === threads);
    assert.ok(Date.now() - started < 2000);
    // Calls queued before the shutdown (the connected event, perhaps) still run; nothing after it.
    await new Promise((resolve) => setTimeout(resolve, 50));
    const events = calls.event.length;
    sdk.innerSetOnOrder((...a) => calls.order.push(a)); // stored, never called
    await broker.notify('ICPXBF.XBFTXORD', stockOrderBody('1'));
    await broker.disconnect();
    await new Promise((resolve) => setTimeout(resolve, 200));
    assert.deepStrictEqual(calls.order, []);
    assert.strictEqual(calls.event.length, events);
    sdk.shutdown();
  });

test('login returns the accounts, signs the second step and references the callbacks', async () => {
  await broker.setReply('AthMFAAUTHN', loginScript());
  await withSdk(async (sdk) => {
    const calls = recordCallbacks(sdk);
    await broker.clearFrames();
    const result = sdk.login(PERSONAL_ID, 'pw', certs.user.p12, CERT_PASSWORD);
    assert.deepStrictEqual(Object.keys(result), ['isSuccess', 'data']);
    assert.strictEqual(result.isSuccess, true);
    assert.deepStrictEqual(result.data, ACCOUNTS);
    for (const a of result.data) assert.deepStrictEqual(Object.keys(a), ['name', 'branchNo', 'account', 'accountType']);

    const frames = broker.framesSync().filter((f) => f.header && f.header._oprn === 'AthMFAAUTHN');
    assert.strictEqual(frames.length, 2);
    assert.strictEqual(frames[0].body._clid, 'Vesko_Js_API,node-test');
    assert.strictEqual(frames[1].body.auca, 100);
    assert.ok(verifySha1(certs.user.pubPem, PERSONAL_ID, frames[1].body.auth), 'the personal id is signed');

    await waitFor('the logged-in event', () => eventCodes(calls).includes('200'));
    assert.deepStrictEqual(calls.event.find(([, p]) => p[0] === '200'), [null, ['200', 'logged in']]);
    // A second login without a logout is fine.
    assert.strictEqual(sdk.login(PERSONAL_ID, 'pw', certs.user.p12, CERT_PASSWORD).isSuccess, true);
    assert.strictEqual(sdk.logout(), true);
  });
});

test('login: without a certificate password the personal id opens the file; argument errors throw first', async () => {
  await broker.setReply('AthMFAAUTHN', loginScript());
  await withSdk(async (sdk) => {
    for (const password of [undefined, null]) {
      assert.strictEqual(sdk.login(PERSONAL_ID, 'pw', certs.byId.p12, password).isSuccess, true);
    }
    assert.strictEqual(sdk.login(PERSONAL_ID, 'pw', certs.byId.p12).isSuccess, true);
    await broker.clearFrames();
    assertBoundaryError(() => sdk.login(123, 'pw', certs.user.p12), 'StringExpected', /Number 123/);
    assertBoundaryError(() => sdk.login(PERSONAL_ID, 'pw', certs.user.p12, 5), 'StringExpected', /Number 5/);
    assertBoundaryError(() => sdk.login(PERSONAL_ID, 'pw'), 'StringExpected', /Undefined/);
    assert.deepStrictEqual(broker.framesSync(), []);
    sdk.logout();
  });
});

test('failed logins come back as result objects without data', async () => {
  await withSdk(async (sdk) => {
    const cases = [
      [{ TAStatus: taStatus(1, '密碼錯誤') }, certs.user.p12, CERT_PASSWORD, 'Login Error, 密碼錯誤'],
      [loginScript(), certs.user.p12, 'wrong', 'certificate key error'],
      [loginScript(), path.join(work, 'missing.p12'), CERT_PASSWORD, /^The cert file location my be wrong /],
      [loginScript({ accounts: [] }), certs.user.p12, CERT_PASSWORD, /^無簽署完成API使用風險暨聲明書帳號/],
    ];
    for (const [reply, file, password, message] of cases) {
      await broker.setReply('AthMFAAUTHN', reply);
      const result = sdk.login(PERSONAL_ID, 'pw', file, password);
      assert.deepStrictEqual(Object.keys(result), ['isSuccess', 'message'], String(message));
      assert.strictEqual(result.isSuccess, false);
      if (message instanceof RegExp) assert.match(result.message, message);
      else assert.strictEqual(result.message, message);
    }
  });
});

test('a broker that closes during the login: the call ends at once with the connection error', async () => {
  await broker.setReply('AthMFAAUTHN', loginScript());
  await withSdk(async (sdk) => {
    const calls = recordCallbacks(sdk);
    await broker.misbehave('close');
    let result;
    try {
      result = sdk.login(PERSONAL_ID, 'pw', certs.user.p12, CERT_PASSWORD);
    } finally {
      await broker.misbehave(null);
    }
    assert.deepStrictEqual(result, {
      isSuccess: false,
      message: 'Login Error, Unable to make method calls because underlying connection is closed',
    });
    // The next login connects again.
    assert.strictEqual(sdk.login(PERSONAL_ID, 'pw', certs.user.p12, CERT_PASSWORD).isSuccess, true);
    await waitFor('the events', () => eventCodes(calls).includes('200'));
    sdk.logout();
  });
});

test('notifications pushed while JavaScript is blocked in a call all arrive, in order, after it returns',
  async () => {
    const pushes = [];
    for (let i = 0; i < 40; i++) {
      pushes.push(notifyFrame('ICPXBF.XBFTXORD', stockOrderBody(`S${i}`)));
      if (i % 10 === 0) pushes.push(notifyFrame('ICPXBF.XBFTXFIL', stockFilledBody(`F${i}`)));
      if (i % 20 === 0) pushes.push(notifyFrame('ICPXBF.XBFTXORD', futoptOrderBody(`O${i}`)));
    }
    pushes.push(notifyFrame('ICPXBF.XBFTXORD', stockOrderBody('C1', { _oxtp: 1 })));
    await broker.setReply('AthMFAAUTHN', loginScript({ pushes }));
    await withSdk(async (sdk) => {
      const calls = recordCallbacks(sdk);
      const result = sdk.login(PERSONAL_ID, 'pw', certs.user.p12, CERT_PASSWORD);
      assert.strictEqual(result.isSuccess, true);
      assert.strictEqual(calls.order.length, 0, 'nothing is called while the call blocks');
      await waitFor('every notification', () => calls.order.length === 40 && calls.orderChanged.length === 1 &&
        calls.filled.length === 4 && calls.futoptOrder.length === 2);
      assert.deepStrictEqual(calls.order.map(([err, r]) => [err, r.isSuccess, r.data.seqNo]),
        Array.from({ length: 40 }, (_, i) => [null, true, `S${i}`]));
      assert.deepStrictEqual(Object.keys(calls.order[0][1]), ['isSuccess', 'data']);
      assert.strictEqual(calls.order[0][1].data.stockNo, '2330');
      assert.deepStrictEqual(calls.filled.map(([err, f]) => [err, f.filledNo]),
        [[null, 'F0'], [null, 'F10'], [null, 'F20'], [null, 'F30']]);
      assert.deepStrictEqual(calls.futoptOrder.map(([err, r]) => [err, r.data.seqNo, r.data.marketType]),
        [[null, 'O0', 'Future'], [null, 'O20', 'Future']]);
      assert.strictEqual(calls.orderChanged[0][1].data.seqNo, 'C1');
      for (const list of [calls.order, calls.filled]) {
        for (const args of list) assert.strictEqual(args.length, 2);
      }
      sdk.logout();
    });
  });

test('a burst of thousands of notifications: none is lost, each callback gets its own in order', async () => {
  const ORDERS = 3000;
  const pushes = [];
  for (let i = 0; i < ORDERS; i++) {
    pushes.push(notifyFrame('ICPXBF.XBFTXORD', stockOrderBody(String(i).padStart(6, '0'))));
    if (i % 3 === 0) pushes.push(notifyFrame('ICPXBF.XBFTXFIL', stockFilledBody(`F${i}`)));
  }
  await withSdk(async (sdk) => {
    const calls = recordCallbacks(sdk);
    await broker.push(pushes);
    await waitFor('every notification', () => calls.order.length + calls.filled.length === pushes.length, 60000);
    assert.deepStrictEqual(calls.order.map(([err, r]) => [err, r.data.seqNo]),
      Array.from({ length: ORDERS }, (_, i) => [null, String(i).padStart(6, '0')]));
    assert.deepStrictEqual(calls.filled.map(([err, f]) => [err, f.filledNo]),
      Array.from({ length: ORDERS / 3 }, (_, i) => [null, `F${i * 3}`]));
  });
});

test('status texts: an order report fails with its message, a fill becomes one error argument', async () => {
  await withSdk(async (sdk) => {
    const calls = recordCallbacks(sdk);
    await broker.notify('ICPXBF.XBFTXORD', stockOrderBody('E1', { txen: '委託失敗', txec: 'E01' }));
    await broker.notify('ICPXBF.XBFTXFIL', stockFilledBody('F1', { tten: 'x' }));
    await broker.notify('ICPXBF.XBFTXORD', futoptOrderBody('E2', { _oxtp: 2, ttck: '9090' }));
    await waitFor('the reports', () => calls.order.length === 1 && calls.filled.length === 1 &&
      calls.futoptOrderChanged.length === 1);
    const [err, report] = calls.order[0];
    assert.strictEqual(err, null);
    assert.deepStrictEqual(Object.keys(report), ['isSuccess', 'data', 'message']);
    assert.strictEqual(report.isSuccess, false);
    assert.strictEqual(report.message, '[委託失敗]E01');
    assert.strictEqual(report.data.seqNo, 'E1');
    assert.strictEqual(calls.filled[0].length, 1);
    assert.ok(calls.filled[0][0] instanceof Error);
    assert.strictEqual(calls.filled[0][0].code, 'GenericFailure');
    assert.strictEqual(calls.filled[0][0].message, '[x]');
    assert.strictEqual(calls.futoptOrderChanged[0][1].message, '交易所穩定價格機制啟動，剩餘口數已取消');
  });
});

test('a callback set again replaces the first; a setter needs a function', async () => {
  await withSdk(async (sdk) => {
    const first = [];
    const second = [];
    sdk.innerSetOnOrder((...a) => first.push(a));
    sdk.innerSetOnOrder((...a) => second.push(a));
    assertBoundaryError(() => sdk.setOnFilled('not a function'), 'InvalidArg', '');
    assertBoundaryError(() => sdk.innerSetOnEvent(), 'InvalidArg', '');
    await broker.notify('ICPXBF.XBFTXORD', stockOrderBody('R1'));
    await waitFor('the report', () => second.length === 1);
    assert.deepStrictEqual(first, []);
    assert.strictEqual(second[0][1].data.seqNo, 'R1');
  });
});

test('logout: events, true on every call, and a later login connects again', async () => {
  await broker.setReply('AthMFAAUTHN', loginScript());
  await withSdk(async (sdk) => {
    const calls = recordCallbacks(sdk);
    assert.strictEqual(sdk.login(PERSONAL_ID, 'pw', certs.user.p12, CERT_PASSWORD).isSuccess, true);
    const mine = (await broker.connections()).length - 1; // the login used the connection of the construction
    assert.strictEqual(sdk.logout(), true);
    await waitFor('the manual disconnect event', () => eventCodes(calls).includes('302'));
    assert.deepStrictEqual(calls.event.find(([, p]) => p[0] === '302'), [null, ['302', 'manual disconnect']]);
    await waitFor('the broker to see the close', async () => !(await broker.connections())[mine].open);
    assert.strictEqual(sdk.logout(), true);

    const after = calls.event.length;
    assert.strictEqual(sdk.login(PERSONAL_ID, 'pw', certs.user.p12, CERT_PASSWORD).isSuccess, true);
    await waitFor('the events of the new connection', () => calls.event.length >= after + 2);
    assert.deepStrictEqual(calls.event.slice(after, after + 2).map(([, p]) => p), [['100', 'connected'],
      ['200', 'logged in']]);
    sdk.logout();
  });
  const client = fs.readdirSync(path.join(work, 'log')).find((f) => f.startsWith('client.log.'));
  assert.match(fs.readFileSync(path.join(work, 'log', client), 'utf8'), /\[logout\] user manually logout/);
});

test('a lost connection reaches the event callback as "300" "disconnect"', async () => {
  await withSdk(async (sdk) => {
    const calls = recordCallbacks(sdk);
    await broker.disconnect({ terminate: true });
    await waitFor('the disconnect event', () => eventCodes(calls).includes('300'));
    assert.deepStrictEqual(calls.event.find(([, p]) => p[0] === '300'), [null, ['300', 'disconnect']]);
  });
});

test('pong interval and allowed misses reach the connection', async () => {
  await broker.misbehave('ignorePings');
  try {
    await withSdk(async (sdk) => {
      const calls = recordCallbacks(sdk);
      await waitFor('missed pongs to end the connection', () => eventCodes(calls).includes('300'), 15000);
      const codes = eventCodes(calls);
      assert.ok(codes.indexOf('301') >= 0 && codes.indexOf('301') < codes.indexOf('300'), codes.join(','));
    }, [1, 1]);
  } finally {
    await broker.misbehave(null);
  }
});

test('release: a collected CoreSdk stops its dispatcher; its session lives while a service object is held',
  async () => {
    require('node:v8').setFlagsFromString('--expose-gc');
    const gc = require('node:vm').runInNewContext('gc');
    const threads = dispatcherThreads();
    let stock = (() => new CoreSdk('collected', null, null, broker.url).stock)();
    const mine = (await broker.connections()).length - 1;
    const open = async () => (await broker.connections())[mine].open;
    assert.strictEqual(await open(), true);
    await waitFor('the CoreSdk to be collected', () => {
      gc();
      return dispatcherThreads() === threads;
    });
    await new Promise((resolve) => setTimeout(resolve, 100));
    assert.strictEqual(await open(), true, 'the stock object keeps the session and its connection');
    assert.ok(stock instanceof Stock);
    stock = null;
    await waitFor('the session to end', async () => {
      gc();
      return !(await open());
    });
  });

test('a service object made with new holds no session', () => {
  for (const cls of [Stock, FutOpt, Accounting, FutOptAccounting]) assert.ok(new cls() instanceof cls);
});
