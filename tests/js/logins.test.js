'use strict';
// The DMA and API-key logins, event recovery and the market-data methods of
// CoreSdk against the fake broker: the frames it receives, byte for byte; the
// accounts and the API-key permission sets; the failure texts; the DMA
// settings file in the working folder; the symbol-map requests after every
// login; and no secret in the log files.
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const { CoreSdk, VeskoRealtime } = require('../../index.js');
const { FakeBroker, taStatus } = require('./fake_broker/index.js');
const { makeTestCert, verifySha1 } = require('./support/cert_fixtures.js');
const {
  PERSONAL_ID, ACCOUNT_ROWS, ACCOUNTS, loginScript, DMA_ACCOUNT_ROWS, DMA_ACCOUNTS, dmaReply,
} = require('./support/login_script.js');
const { waitFor, assertBoundaryError, recordCallbacks, eventCodes } = require('./support/sdk_session.js');

// The settings file and the log files live in a working folder of this test's own.
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'tolva-logins-'));
process.chdir(work);
const SETTINGS_FILE = path.join(work, 'dma_setting.json');
fs.writeFileSync(SETTINGS_FILE, '{}');

const DMA_PASSWORD = 'dma-Pa55word';
const API_KEY = 'KEY-7f3a9c-secret';
const CERT_PASSWORD = 'cert-pw';
const cert = makeTestCert(work, 'user', { id: PERSONAL_ID, password: CERT_PASSWORD, serial: '8A1B' });
const CERT_SERIAL = '35355'; // 0x8A1B

const PERMISSION_DENIED = '此 API KEY 未授權該功能';
const MISSING_AUTH = 'Realtime Token error, missing XPSAUTHN/auth in response';
const CONNECTION_CLOSED = 'Unable to make method calls because underlying connection is closed';

// Authorisation rows of an API key (XPSAZBIZS), in object and array form.
const ROWS = {
  stockTrading: { bzdm: 1, bzsd: 1, bzkd: 2, bzsk: 0, bzaz: 0 },
  stockAccounting: { bzdm: 1, bzsd: 0, bzkd: 0, bzsk: 0, bzno: 7, bzaz: 1 },
  marketData: [14, 1, 2, 1, null, 0],
  grantsNothing: { bzdm: 1, bzsd: 1, bzkd: 2, bzsk: 1, bzaz: 0 },
};

// The lists the symbol maps are loaded from, in the order they are asked
// for: Option, OptionNight, Future, FutureNight.
const SYMBOL_LISTS = ['2', '32', '1', '31'];
const symbolMapFrame = (id, lino) => `{"_intf":"TAOBOConMgmt","_oprn":"GetNFOMacomExt","_requestID":"${id}"}` +
  `{"_json":1,"lino":"${lino}","mark":"TAIMEX"}`;
const symbolMapFrames = (firstId, lists = SYMBOL_LISTS) => lists.map((lino, i) => symbolMapFrame(firstId + i, lino));

// Answers each list request with one product, or with a failed status for the lists in `failing`.
function symbolMapScript(failing = []) {
  // eslint-disable-next-line no-new-func
  return new Function('request', `
    const lino = request.body.lino;
    if (${JSON.stringify(failing)}.includes(lino)) return { TAStatus: taStatus(1, 'no list ' + lino) };
    return { NFOMACOMS: { NFOMACOMS: [{ txsy: 'TX' + lino, symb: 'P' + lino, sptp: 5, orsy: '', type: 1 }] } };`);
}

let broker;

test.before(async () => {
  broker = await FakeBroker.start();
});
test.after(async () => {
  await broker.close();
});

// A CoreSdk on the broker with every callback recorded, shut down after `fn`;
// the broker's scripts and records start empty.
async function withSdk(fn) {
  await broker.clearReplies();
  await broker.setReply('GetNFOMacomExt', symbolMapScript());
  const sdk = new CoreSdk('node-test', null, null, broker.url);
  const calls = recordCallbacks(sdk);
  await broker.clearFrames();
  try {
    await fn(sdk, calls);
  } finally {
    sdk.shutdown();
  }
}

const rawFrames = () => broker.framesSync().map((f) => f.raw);
const operations = () => broker.framesSync().map((f) => f.header._oprn);

// What the session's API-key permission set lets through, seen from
// JavaScript: a stock query (StockTrading) and the market-data token
// (MarketData, whose broker step is answered without an authorisation text,
// so no HTTPS request is ever made). A refused one sends nothing.
function allowed(sdk, account) {
  const before = broker.framesSync().length;
  const stock = sdk.stock.filledHistory(account).message;
  let token;
  try {
    sdk.exchangeRealtimeToken();
  } catch (e) {
    token = e.message;
  }
  const sent = operations().slice(before);
  assert.deepStrictEqual(sent, [...(stock === PERMISSION_DENIED ? [] : ['GetXBFTXFIL']),
    ...(token === PERMISSION_DENIED ? [] : ['Ath3rdAUTHN'])]);
  if (token !== PERMISSION_DENIED) assert.strictEqual(token, MISSING_AUTH);
  return { stock: stock !== PERMISSION_DENIED, marketData: token !== PERMISSION_DENIED };
}

test('dmaLogin: one unsigned frame, the accounts of the address, then the four symbol-map requests', async () => {
  await withSdk(async (sdk, calls) => {
    await broker.setReply('AthPWDAUTHN', dmaReply());
    const result = sdk.dmaLogin(PERSONAL_ID, DMA_PASSWORD);
    assert.deepStrictEqual(result, { isSuccess: true, data: DMA_ACCOUNTS });
    assert.deepStrictEqual(Object.keys(result), ['isSuccess', 'data']);
    assert.deepStrictEqual(rawFrames(), [
      '{"_oprn":"AthPWDAUTHN","_requestID":"0"}{"_clid":"Vesko_Js_API,node-test","_json":1,"auin":"dma-Pa55word",' +
        '"auno":0,"clerk":"32801","ptid":"A123456789"}',
      ...symbolMapFrames(1),
    ]);
    await waitFor('the logged-in event', () => eventCodes(calls).includes('200'));
    // The accounts are registered (a DMA account needs no certificate) and the
    // session holds no permission set.
    await broker.setReply('Ath3rdAUTHN', { XPSAUTHN: { ptid: PERSONAL_ID } });
    assert.deepStrictEqual(allowed(sdk, DMA_ACCOUNTS[0]), { stock: true, marketData: true });
    // Another login without a logout is fine, and loads the maps again.
    await broker.clearFrames();
    assert.strictEqual(sdk.dmaLogin(PERSONAL_ID, DMA_PASSWORD).isSuccess, true);
    assert.deepStrictEqual(operations(), ['AthPWDAUTHN', ...SYMBOL_LISTS.map(() => 'GetNFOMacomExt')]);
    sdk.logout();
  });
});

test('apikeyLogin: the key, then the signed certificate step, then the symbol maps; the rows give the permissions',
  async () => {
    await withSdk(async (sdk) => {
      await broker.setReply('AthMFAAUTHN', loginScript({ rows: [ROWS.stockAccounting, ROWS.marketData] }));
      const result = sdk.apikeyLogin(PERSONAL_ID, API_KEY, cert.p12, CERT_PASSWORD);
      assert.deepStrictEqual(result, { isSuccess: true, data: ACCOUNTS });
      const frames = rawFrames();
      assert.strictEqual(frames.length, 6);
      assert.strictEqual(frames[0], '{"_oprn":"AthMFAAUTHN","_requestID":"0"}{"_clid":"Vesko_Js_API,node-test",' +
        '"_json":1,"auca":300,"auin":"KEY-7f3a9c-secret","auno":0,"clerk":"32800","domn":0,"mode":0,' +
        '"ptid":"A123456789"}');
      const signature = JSON.parse(frames[1].slice(frames[1].indexOf('}') + 1)).auth;
      assert.strictEqual(frames[1], '{"_oprn":"AthMFAAUTHN","_requestID":"1"}{"_json":1,"auca":100,' +
        `"auin":"A123456789","auno":0,"ause":"${CERT_SERIAL}","auth":"${signature}","clerk":"32800","domn":0,` +
        '"mode":0,"ptid":"A123456789"}');
      assert.ok(verifySha1(cert.pubPem, PERSONAL_ID, signature), 'the personal id is signed');
      assert.deepStrictEqual(frames.slice(2), symbolMapFrames(2));

      await broker.setReply('Ath3rdAUTHN', { XPSAUTHN: { ptid: PERSONAL_ID } });
      assert.deepStrictEqual(allowed(sdk, ACCOUNTS[0]), { stock: false, marketData: true });
      sdk.logout();
    });
  });

test('apikeyDmaLogin: one frame without an address, the accounts of the address, then the symbol maps',
  async () => {
    await withSdk(async (sdk) => {
      await broker.setReply('AthAPIAUTHN', dmaReply({ rows: [ROWS.stockTrading] }));
      const result = sdk.apikeyDmaLogin(PERSONAL_ID, API_KEY);
      assert.deepStrictEqual(result, { isSuccess: true, data: DMA_ACCOUNTS });
      assert.deepStrictEqual(rawFrames(), [
        '{"_oprn":"AthAPIAUTHN","_requestID":"0"}{"_clid":"Vesko_Js_API,node-test","_json":1,' +
          '"auin":"KEY-7f3a9c-secret","auno":0,"clerk":"32801","domn":0,"mode":0,"ptid":"A123456789"}',
        ...symbolMapFrames(1),
      ]);
      await broker.setReply('Ath3rdAUTHN', { XPSAUTHN: { ptid: PERSONAL_ID } });
      assert.deepStrictEqual(allowed(sdk, DMA_ACCOUNTS[0]), { stock: true, marketData: false });
      sdk.logout();
    });
  });

test('permission sets: each API-key login replaces the set; no granting row means full access; a failed login, ' +
  'a DMA login and a logout', async () => {
  await withSdk(async (sdk) => {
    await broker.setReply('Ath3rdAUTHN', { XPSAUTHN: { ptid: PERSONAL_ID } });
    const account = DMA_ACCOUNTS[0];
    const cases = [
      [[ROWS.stockTrading, ROWS.marketData], { stock: true, marketData: true }],
      [[ROWS.stockAccounting], { stock: false, marketData: false }],
      [undefined, { stock: true, marketData: true }], // no rows
      [[ROWS.marketData], { stock: false, marketData: true }],
      [[ROWS.grantsNothing], { stock: true, marketData: true }],
      [[], { stock: true, marketData: true }],
      [[ROWS.stockTrading], { stock: true, marketData: false }],
    ];
    for (const [rows, expected] of cases) {
      await broker.setReply('AthAPIAUTHN', dmaReply({ rows }));
      assert.strictEqual(sdk.apikeyDmaLogin(PERSONAL_ID, API_KEY).isSuccess, true);
      assert.deepStrictEqual(allowed(sdk, account), expected, JSON.stringify(rows));
    }
    // A login that fails after reading rows granting everything keeps the set.
    await broker.setReply('AthAPIAUTHN', dmaReply({ rows: [ROWS.marketData], accounts: [DMA_ACCOUNT_ROWS[2]] }));
    assert.deepStrictEqual(sdk.apikeyDmaLogin(PERSONAL_ID, API_KEY),
      { isSuccess: false, message: '您無申請DMA權限或與申請IP不符，請與營業員聯絡' });
    assert.deepStrictEqual(allowed(sdk, account), { stock: true, marketData: false });
    // So does a DMA login.
    await broker.setReply('AthPWDAUTHN', dmaReply());
    assert.strictEqual(sdk.dmaLogin(PERSONAL_ID, DMA_PASSWORD).isSuccess, true);
    assert.deepStrictEqual(allowed(sdk, account), { stock: true, marketData: false });
    // A logout removes it (and the connection).
    sdk.logout();
    await broker.clearFrames();
    assertBoundaryError(() => sdk.exchangeRealtimeToken(), 'GenericFailure', `Login Error, ${CONNECTION_CLOSED}`);
    assert.deepStrictEqual(broker.framesSync(), []);
  });
});

test('failed logins: result objects without data, and no symbol-map request', async () => {
  const noTrade = /^無簽署完成API使用風險暨聲明書帳號/;
  const cases = [
    ['dmaLogin', 'AthPWDAUTHN', { TAStatus: taStatus(1, '密碼錯誤') }, 'Login Error, 密碼錯誤'],
    ['dmaLogin', 'AthPWDAUTHN', { XPSAUTHN: {} }, 'Login Error'],
    ['dmaLogin', 'AthPWDAUTHN', { XPSAUTHN: { ptid: PERSONAL_ID }, XPPPARTYS: { XPPPARTYS: DMA_ACCOUNT_ROWS } },
      'Login Error, 您的登入IP不符，請聯絡營業員'],
    ['dmaLogin', 'AthPWDAUTHN', dmaReply({ accounts: [DMA_ACCOUNT_ROWS[2]] }),
      '您無申請DMA權限或與申請IP不符，請與營業員聯絡'],
    ['dmaLogin', 'AthPWDAUTHN', dmaReply({ accounts: [{ ...DMA_ACCOUNT_ROWS[0], chst_25: 1 }] }), noTrade],
    ['apikeyLogin', 'AthMFAAUTHN', { TAStatus: taStatus(1, '金鑰錯誤') }, 'Login Error, 金鑰錯誤'],
    ['apikeyLogin', 'AthMFAAUTHN', loginScript({ accounts: [{ ...ACCOUNT_ROWS[0], mode: 10000 }] }), noTrade],
    ['apikeyLogin', 'AthMFAAUTHN', loginScript(), 'certificate key error', 'wrong certificate password'],
    ['apikeyDmaLogin', 'AthAPIAUTHN', { TAStatus: taStatus(1, '金鑰錯誤') }, 'Login Error, 金鑰錯誤'],
    ['apikeyDmaLogin', 'AthAPIAUTHN', {}, 'Login Error'],
  ];
  await withSdk(async (sdk) => {
    for (const [method, oprn, reply, message, certPassword = CERT_PASSWORD] of cases) {
      const what = `${method}: ${message}`;
      await broker.setReply(oprn, reply);
      await broker.clearFrames();
      const result = method === 'apikeyLogin' ? sdk.apikeyLogin(PERSONAL_ID, API_KEY, cert.p12, certPassword)
        : sdk[method](PERSONAL_ID, method === 'dmaLogin' ? DMA_PASSWORD : API_KEY);
      assert.deepStrictEqual(Object.keys(result), ['isSuccess', 'message'], what);
      assert.strictEqual(result.isSuccess, false, what);
      if (message instanceof RegExp) assert.match(result.message, message, what);
      else assert.strictEqual(result.message, message, what);
      assert.ok(!operations().includes('GetNFOMacomExt'), what);
    }
  });
});

test('login arguments: a missing or mistyped one throws before anything is sent; extra ones are ignored',
  async () => {
    await withSdk(async (sdk) => {
      assertBoundaryError(() => sdk.dmaLogin(123, DMA_PASSWORD), 'StringExpected', /Number 123/);
      assertBoundaryError(() => sdk.dmaLogin(PERSONAL_ID), 'StringExpected', /Undefined/);
      assertBoundaryError(() => sdk.apikeyDmaLogin(PERSONAL_ID, null), 'StringExpected', /Null/);
      assertBoundaryError(() => sdk.apikeyLogin(PERSONAL_ID, API_KEY), 'StringExpected', /Undefined/);
      assertBoundaryError(() => sdk.apikeyLogin(PERSONAL_ID, API_KEY, cert.p12, 5), 'StringExpected', /Number 5/);
      for (const name of ['dmaLogin', 'apikeyLogin', 'apikeyDmaLogin', 'recoverEventData', 'exchangeRealtimeToken',
        'realtimeWsUrl']) {
        assertBoundaryError(() => CoreSdk.prototype[name].call({}, PERSONAL_ID, API_KEY, cert.p12), 'InvalidArg',
          'Failed to unwrap exclusive reference of `JsCoreSDK` type from napi value');
      }
      assert.deepStrictEqual(broker.framesSync(), []);

      // Without a certificate password the personal id opens the file; a
      // fourth argument of null or undefined is absent, and a fifth is ignored.
      const byId = makeTestCert(work, 'by-id', { id: PERSONAL_ID, password: PERSONAL_ID, key: cert.keyPem });
      await broker.setReply('AthMFAAUTHN', loginScript());
      for (const args of [[], [null], [undefined], [undefined, 'ignored']]) {
        assert.strictEqual(sdk.apikeyLogin(PERSONAL_ID, API_KEY, byId.p12, ...args).isSuccess, true, String(args));
      }
      await broker.setReply('AthAPIAUTHN', dmaReply());
      assert.strictEqual(sdk.apikeyDmaLogin(PERSONAL_ID, API_KEY, 'ignored').isSuccess, true);
      sdk.logout();
    });
  });

test('dmaLogin needs ./dma_setting.json in the working folder to hold one JSON value, and sends nothing otherwise',
  async () => {
    const cases = [
      [null, 'The DMA settint file location my be wrong ./dma_setting.json'],
      [Buffer.from([0xef, 0xbb, 0xbf, 0x7b, 0x7d]), 'expected value at line 1 column 1'], // byte-order mark, "{}"
      ['{} x', 'trailing characters at line 1 column 4'],
      ['', 'EOF while parsing a value at line 1 column 0'],
      ['{"a": [1,', 'EOF while parsing a value at line 1 column 9'],
    ];
    await withSdk(async (sdk) => {
      await broker.setReply('AthPWDAUTHN', dmaReply());
      try {
        for (const [content, message] of cases) {
          fs.rmSync(SETTINGS_FILE, { force: true });
          if (content !== null) fs.writeFileSync(SETTINGS_FILE, content);
          assert.deepStrictEqual(sdk.dmaLogin(PERSONAL_ID, DMA_PASSWORD), { isSuccess: false, message });
        }
        assert.deepStrictEqual(broker.framesSync(), []);
        // Any single JSON value with white space around it will do.
        for (const content of [' null\n', '\t[1, "x"]\r\n', '"text"']) {
          fs.writeFileSync(SETTINGS_FILE, content);
          assert.strictEqual(sdk.dmaLogin(PERSONAL_ID, DMA_PASSWORD).isSuccess, true, JSON.stringify(content));
        }
      } finally {
        fs.writeFileSync(SETTINGS_FILE, '{}');
      }
      sdk.logout();
    });
  });

test('symbol maps: a failing list request never fails the login; a failed load stops at its failure', async () => {
  const cases = [
    [['2'], ['2', '1', '31']], // the option load stops; the futures load goes on
    [['32'], SYMBOL_LISTS],
    [['1'], ['2', '32', '1']],
    [SYMBOL_LISTS, ['2', '1']],
  ];
  await withSdk(async (sdk) => {
    await broker.setReply('AthPWDAUTHN', dmaReply());
    for (const [failing, asked] of cases) {
      await broker.setReply('GetNFOMacomExt', symbolMapScript(failing));
      await broker.clearFrames();
      assert.deepStrictEqual(sdk.dmaLogin(PERSONAL_ID, DMA_PASSWORD), { isSuccess: true, data: DMA_ACCOUNTS });
      const lists = broker.framesSync().filter((f) => f.header._oprn === 'GetNFOMacomExt').map((f) => f.body.lino);
      assert.deepStrictEqual(lists, asked, `failing ${failing}`);
    }
    // A list whose records cannot be read fails its load the same way.
    await broker.setReply('GetNFOMacomExt', { NFOMACOMS: { NFOMACOMS: [{ txsy: 1 }] } });
    assert.strictEqual(sdk.dmaLogin(PERSONAL_ID, DMA_PASSWORD).isSuccess, true);
    sdk.logout();
  });
});

test('recoverEventData: the missed events without mode 10000, in reply order; its failures as texts', async () => {
  const records = [
    { ptid: '1111111', comp: 6460, domn: 1, mode: 0, subj: 'XBFTXFIL', count: 3 },
    { ptid: '2222222', comp: 6460, domn: 2, mode: 10000, subj: 'XBFTXORD', count: 9 },
    ['2222222', 6460, 2, 1, 'XBFTXORD', 5],
    { ptid: '4444444', comp: 9, domn: 3, mode: 0, subj: 'xbftxord', count: -1 },
  ];
  await withSdk(async (sdk) => {
    assert.deepStrictEqual(sdk.recoverEventData(), { isSuccess: false, message: 'Not Login Error' });
    assert.deepStrictEqual(broker.framesSync(), []);

    await broker.setReply('AthPWDAUTHN', dmaReply());
    assert.strictEqual(sdk.dmaLogin(PERSONAL_ID, DMA_PASSWORD).isSuccess, true);
    await broker.clearFrames();
    await broker.setReply('XCPRecover', { RECs: { RECs: records } });
    const result = sdk.recoverEventData();
    assert.deepStrictEqual(result, {
      isSuccess: true,
      data: [
        { branchNo: '6460', account: '1111111', accountType: 'stock', recoverType: 'filled', recoverCount: 3 },
        { branchNo: '6460', account: '2222222', accountType: 'futopt', recoverType: 'order', recoverCount: 5 },
        { branchNo: '9', account: '4444444', accountType: '', recoverType: '', recoverCount: -1 },
      ],
    });
    assert.deepStrictEqual(Object.keys(result), ['isSuccess', 'data']);
    assert.deepStrictEqual(Object.keys(result.data[0]),
      ['branchNo', 'account', 'accountType', 'recoverType', 'recoverCount']);
    // No account in the request: the session's common values only.
    assert.deepStrictEqual(rawFrames(),
      ['{"_oprn":"XCPRecover","_requestID":"5"}{"_json":1,"clerk":"32801","domn":"1","sbdm":"0"}']);

    const cases = [
      [[{ RECs: { RECs: [] } }], { isSuccess: true, data: [] }],
      [[{ RECs: { RECs: [records[1]] } }], { isSuccess: true, data: [] }],
      [['not an object'], { isSuccess: true, data: [] }],
      [[{ RECs: null }], { isSuccess: false, message: '查無資料' }],
      [[{ RECs: { RECs: [{ ...records[0], subj: undefined }] } }],
        { isSuccess: false, message: '回傳格式解析失敗: 原因 missing field `subj` 請洽所屬營業員' }],
      [[{ TAStatus: taStatus(1, '查詢失敗') }], { isSuccess: false, message: '查詢失敗' }],
    ];
    for (const [[reply], expected] of cases) {
      await broker.setReply('XCPRecover', reply);
      assert.deepStrictEqual(sdk.recoverEventData(), expected, JSON.stringify(reply));
    }
    sdk.logout();
    assert.deepStrictEqual(sdk.recoverEventData(), { isSuccess: false, message: 'Not Login Error' });
  });
});

test('exchangeRealtimeToken: the broker step and its failures; realtimeWsUrl gives the built-in endpoints',
  async () => {
    const builtIn = new VeskoRealtime();
    await withSdk(async (sdk) => {
      assert.strictEqual(sdk.realtimeWsUrl('speed'), builtIn.realtimeWsSpeedUrl);
      assert.strictEqual(sdk.realtimeWsUrl('normal'), builtIn.realtimeWsNormalUrl);
      for (const mode of ['Speed', '', 'fast', 'normal ']) {
        assertBoundaryError(() => sdk.realtimeWsUrl(mode), 'GenericFailure',
          `invalid mode: ${mode}, expected 'speed' or 'normal'`);
      }
      assertBoundaryError(() => sdk.realtimeWsUrl(1), 'StringExpected', /Number 1/);
      assertBoundaryError(() => sdk.realtimeWsUrl(), 'StringExpected', /Undefined/);

      // The broker step runs without a login (the broker's status decides);
      // none of these replies leads to an HTTPS request.
      const cases = [
        [{ TAStatus: taStatus(1, '未登入') }, 'Login Error, 未登入'],
        [{ XPSAUTHN: { ptid: PERSONAL_ID } }, MISSING_AUTH],
        [{ XPSAUTHN: { auth: 5 } }, MISSING_AUTH],
        [{}, MISSING_AUTH],
      ];
      for (const [reply, message] of cases) {
        await broker.setReply('Ath3rdAUTHN', reply);
        assertBoundaryError(() => sdk.exchangeRealtimeToken(), 'GenericFailure', message);
      }
      assert.deepStrictEqual(rawFrames(), cases.map((_, i) =>
        `{"_oprn":"Ath3rdAUTHN","_requestID":"${i}"}{"_json":1,"auau":"VESKO"}`));
      // Failed exchanges leave the built-in endpoints in place.
      assert.strictEqual(sdk.realtimeWsUrl('speed'), builtIn.realtimeWsSpeedUrl);
      assert.strictEqual(sdk.realtimeWsUrl('normal'), builtIn.realtimeWsNormalUrl);
    });
  });

// Last: what every test above wrote to the log files.
test('the log files hold the login lines but never a password or an API key', () => {
  const folder = path.join(work, 'log');
  const files = fs.readdirSync(folder);
  const read = (prefix) => {
    const name = files.find((f) => f.startsWith(prefix));
    assert.ok(name, `${prefix} exists`);
    return fs.readFileSync(path.join(folder, name), 'utf8');
  };
  const program = read('program.log.').split('\n').filter(Boolean)
    .map((line) => Buffer.from(line, 'base64').toString('utf8')).join('\n');
  const client = read('client.log.');
  const notify = read('notify.log.');
  for (const line of ['[dma_login] personal_id=A123456789', '[apikey_login] personal_id=A123456789',
    '[apikey_dma_login] personal_id=A123456789', '[apikey_dma_login] Loaded permissions from XPSAZBIZS: ' +
    '{StockTrading, MarketData}', '[apikey_dma_login] No permissions in XPSAZBIZS, using full access']) {
    assert.ok(client.includes(line), line);
    assert.ok(program.includes(line), line);
  }
  // The request lines are logged, with the secrets masked.
  for (const oprn of ['AthPWDAUTHN', 'AthAPIAUTHN', 'AthMFAAUTHN', 'Ath3rdAUTHN', 'XCPRecover']) {
    assert.match(program, new RegExp(`\\[method call\\] = .*${oprn}`), oprn);
  }
  for (const text of [program, client, notify]) {
    for (const secret of [DMA_PASSWORD, API_KEY, CERT_PASSWORD]) assert.ok(!text.includes(secret), secret);
  }
});
