'use strict';
// The benchmark of the addon against the loopback fake broker, all in one run:
//
//   1. placeOrder round trip (password login, so every order is signed), beside
//      the same frame sent by a plain `ws` client in this process, beside the
//      same plain client signing each order first (Node's crypto, same key and
//      text), and beside one signature of the core's signer
//      (bench/sign_bench.cc, build/tolva_bench_sign);
//   2. orderHistory round trip (a query that waits for its own reply), beside
//      the same frame sent by the plain client;
//   3. order reports pushed by the broker: how many per second reach the
//      JavaScript callback in one burst, none lost or reordered;
//   4. resident set size after the first 10,000 and after all orders, and after
//      the first 10,000 and after all reports (pushed 10,000 at a time).
//
// The fake broker runs in a child process (bench/broker_process.js), so that
// the memory figures are those of the addon's process alone.
// Run with `make bench` (builds the optimised addon and the signer bench first).
// Counts: BENCH_ORDERS (100000), BENCH_QUERIES (20000), BENCH_NOTIFY (100000),
// BENCH_SIGN (5000). BENCH_JSON=file also writes the figures as JSON.
// The calls of the addon and of the plain client alternate in blocks of 1000,
// so that both see the same machine load.
const assert = require('node:assert');
const { execFileSync, fork } = require('node:child_process');
const crypto = require('node:crypto');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const WebSocket = require('ws');

const root = path.join(__dirname, '..');
const buildDir = process.env.TOLVA_BUILD_DIR || path.join(root, 'build');
process.env.TOLVA_ADDON = process.env.TOLVA_ADDON || path.join(buildDir, 'tolva_js.node');
const { CoreSdk } = require(root);
const { notifyFrame } = require(path.join(root, 'tests/js/fake_broker/index.js'));
const { makeTestCert } = require(path.join(root, 'tests/js/support/cert_fixtures.js'));
const { PERSONAL_ID, ACCOUNTS, loginScript, stockOrderBody } = require(path.join(root,
  'tests/js/support/login_script.js'));

const count = (name, fallback) => {
  const v = Number(process.env[name] || fallback);
  if (!Number.isInteger(v) || v < 1) throw new Error(`${name} must be a positive integer`);
  return v;
};
const ORDERS = count('BENCH_ORDERS', 100000);
const QUERIES = count('BENCH_QUERIES', 20000);
const NOTIFY = count('BENCH_NOTIFY', 100000);
const SIGNS = count('BENCH_SIGN', 5000);
// Orders, and reports, before the first memory sample.
const FIRST_ORDERS = Math.min(10000, ORDERS);
const FIRST_REPORTS = Math.min(10000, NOTIFY);
const BLOCK = 1000; // the addon and the plain client take turns in blocks of this many calls
const PUSH = 10000; // reports per push

const CERT_PASSWORD = 'bench-pw';
const [STOCK_ACCOUNT] = ACCOUNTS;
const ORDER = { buySell: 'Buy', symbol: '2330', quantity: 1000, marketType: 'Common', priceType: 'Limit',
  price: '580.5', timeInForce: 'ROD', orderType: 'Stock' };
const RESULT_NODE = { _oxtp: 0, domn: 1, date: '20240105', lino: 0, sess: 0, txse: '000123', comp: 6460,
  sett: '1234567', comm: 'A0001', symb: '2330', losh: 1, txpt: 0, txpr: 580.5, txsh: 1000, txcn: 0, txtr: 0,
  tttm: '090000123' };

// ---------------------------------------------------------------- figures

function stats(samplesNs) {
  const s = Float64Array.from(samplesNs).sort();
  const at = (q) => s[Math.min(s.length - 1, Math.floor(q * s.length))];
  let sum = 0;
  for (const v of s) sum += v;
  return { n: s.length, medianUs: at(0.5) / 1000, p99Us: at(0.99) / 1000, meanUs: sum / s.length / 1000 };
}

const rssMiB = () => {
  if (global.gc) {
    global.gc();
    global.gc();
  }
  return process.memoryUsage.rss() / (1024 * 1024);
};

const fmt = (v, digits = 1) => v.toFixed(digits);

// ---------------------------------------------------------------- the broker

// The fake broker in a child process; its control operations by message.
async function startBroker(options) {
  const child = fork(path.join(__dirname, 'broker_process.js'), [], { stdio: ['ignore', 'inherit', 'inherit', 'ipc'] });
  const pending = new Map();
  let nextId = 1;
  child.on('message', ({ id, ok, value, error }) => {
    const p = pending.get(id);
    pending.delete(id);
    if (ok) p.resolve(value);
    else p.reject(new Error(error));
  });
  const call = (op, ...args) => new Promise((resolve, reject) => {
    const id = nextId++;
    pending.set(id, { resolve, reject });
    child.send({ id, op, args });
  });
  const url = await call('start', options);
  return {
    url,
    // A reply function travels as its source text, as FakeBroker.setReply sends it to its worker.
    setReply: (oprn, reply) => call('setReply', oprn, typeof reply === 'function' ? { $fn: reply.toString() } : reply),
    push: (texts) => call('push', texts),
    frames: () => call('frames'),
    close: async () => {
      await call('close');
      await new Promise((resolve) => (child.exitCode === null ? child.once('exit', resolve) : resolve()));
    },
  };
}

// ---------------------------------------------------------------- the plain client

// A plain WebSocket client on this thread: sends a frame and resolves with the reply.
async function plainClient(url) {
  const ws = new WebSocket(url, { perMessageDeflate: false });
  await new Promise((resolve, reject) => {
    ws.once('open', resolve);
    ws.once('error', reject);
  });
  let waiting = null;
  ws.on('message', (data) => {
    const w = waiting;
    waiting = null;
    if (w) w(data);
  });
  return {
    roundTrip(frame) {
      return new Promise((resolve) => {
        waiting = resolve;
        ws.send(frame);
      });
    },
    close() { ws.close(); },
  };
}

// ---------------------------------------------------------------- main

async function main() {
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'tolva-bench-'));
  process.chdir(work); // the addon's log files go to ./log here
  const cert = makeTestCert(work, 'bench', { id: PERSONAL_ID, password: CERT_PASSWORD });

  const broker = await startBroker({ keepFrames: 4 });
  await broker.setReply('AthMFAAUTHN', loginScript());
  await broker.setReply('SetXBFTXOrd', { XBFTXORD: RESULT_NODE });
  await broker.setReply('GetXBFTXOrd', { XBFTXORDS: { XBFTXORDS: [RESULT_NODE] } });

  const sdk = new CoreSdk('bench', null, null, broker.url);
  let reports = 0;
  let outOfOrder = 0;
  let failed = 0;
  let expectedReports = 0;
  let onAllReports = null;
  sdk.innerSetOnOrder((err, r) => {
    if (err !== null || !r.isSuccess) failed++;
    else if (r.data.seqNo !== String(reports).padStart(8, '0')) outOfOrder++;
    reports++;
    if (reports === expectedReports && onAllReports) onAllReports();
  });
  sdk.innerSetOnEvent(() => {});
  const login = sdk.login(PERSONAL_ID, 'pw', cert.p12, CERT_PASSWORD);
  assert.strictEqual(login.isSuccess, true, login.message);

  const placeOrder = () => {
    const t0 = process.hrtime.bigint();
    const r = sdk.stock.placeOrder(STOCK_ACCOUNT, ORDER);
    const t1 = process.hrtime.bigint();
    if (!r.isSuccess) throw new Error(`placeOrder failed: ${r.message}`);
    return Number(t1 - t0);
  };
  const orderHistory = () => {
    const t0 = process.hrtime.bigint();
    const r = sdk.stock.orderHistory(STOCK_ACCOUNT, '20240105');
    const t1 = process.hrtime.bigint();
    if (!r.isSuccess || r.data.length !== 1) throw new Error(`orderHistory failed: ${r.message}`);
    return Number(t1 - t0);
  };

  // The frames the addon sends, captured once: the plain client sends the same bytes.
  placeOrder();
  orderHistory();
  const lastFrame = async (oprn) => (await broker.frames()).filter((f) => f.header && f.header._oprn === oprn).at(-1);
  const orderFrame = await lastFrame('SetXBFTXOrd');
  const queryFrame = await lastFrame('GetXBFTXOrd');
  const { _sigf: sigf, _sign: sign, _sigs: sigs, ...unsigned } = orderFrame.body;
  const signedText = Object.values(unsigned).map((v) => (typeof v === 'string' ? v : JSON.stringify(v))).join(',');
  const key = crypto.createPrivateKey(fs.readFileSync(cert.keyPem));
  assert.ok(crypto.verify('sha1', Buffer.from(signedText), key, Buffer.from(sign, 'base64')),
    `the captured order is signed over ${signedText} (${sigf}, serial ${sigs})`);
  const plain = await plainClient(broker.url);
  const expectedOrderReply = (await plain.roundTrip(orderFrame.raw)).toString();
  assert.ok(expectedOrderReply.includes('"XBFTXORD"'), 'the plain client gets the order reply');

  const plainCall = (frame, signFirst) => async () => {
    const t0 = process.hrtime.bigint();
    if (signFirst) crypto.sign('sha1', Buffer.from(signedText), key).toString('base64');
    await plain.roundTrip(frame);
    return Number(process.hrtime.bigint() - t0);
  };

  // Runs `total` calls of each runner, the runners taking turns in blocks.
  async function alternate(total, runners, onProgress) {
    const samples = runners.map(() => []);
    for (let done = 0; done < total;) {
      const n = Math.min(BLOCK, total - done);
      for (const [k, run] of runners.entries()) {
        for (let i = 0; i < n; i++) samples[k].push(await run());
      }
      done += n;
      if (onProgress) onProgress(done);
    }
    return samples.map(stats);
  }

  // ---- 1. orders (and the memory samples around them), with the signature
  // alone measured between the blocks, under the same load: the core's signer
  // in its own process (Debian's OpenSSL) and the same key through Node's
  // OpenSSL (the copy the addon binds to inside Node).
  const signBin = path.join(buildDir, 'tolva_bench_sign');
  const blocks = Math.ceil(ORDERS / BLOCK);
  const signsPerBlock = Math.max(10, Math.ceil(SIGNS / blocks));
  const signCoreSamples = [];
  const rsaMedians = [];
  const signNodeSamples = [];
  const measureSignatures = () => {
    const run = JSON.parse(execFileSync(signBin, [cert.p12, CERT_PASSWORD, PERSONAL_ID, signedText,
      String(signsPerBlock), 'samples']).toString());
    signCoreSamples.push(...run.samples);
    rsaMedians.push(run.rsa_median_ns);
    for (let i = 0; i < signsPerBlock; i++) {
      const t0 = process.hrtime.bigint();
      crypto.sign('sha1', Buffer.from(signedText), key).toString('base64');
      signNodeSamples.push(Number(process.hrtime.bigint() - t0));
    }
  };
  for (let i = 0; i < 1000; i++) placeOrder(); // warm-up, not counted
  const memory = {};
  const [orderAddon, orderPlain, orderPlainSigned] = await alternate(ORDERS,
    [placeOrder, plainCall(orderFrame.raw, false), plainCall(orderFrame.raw, true)], (done) => {
      if (done === FIRST_ORDERS) memory.ordersFirst = rssMiB();
      measureSignatures();
    });
  memory.ordersEnd = rssMiB();
  const signNode = stats(signNodeSamples);
  const signCoreStats = { ...stats(signCoreSamples), rsaMedianUs: stats(rsaMedians).medianUs };

  // ---- 2. queries
  for (let i = 0; i < 1000; i++) orderHistory();
  const [queryAddon, queryPlain] = await alternate(QUERIES, [orderHistory, plainCall(queryFrame.raw, false)]);
  plain.close();

  // ---- 3. order reports, numbered in the order pushed. The texts are made
  // before the clock starts; the broker sends each push as one burst.
  const reportTexts = (from, n) => Array.from({ length: n },
    (_, i) => notifyFrame('ICPXBF.XBFTXORD', stockOrderBody(String(from + i).padStart(8, '0'))));
  // Pushes reports [from, from + n) in pushes of PUSH; with `wait`, each push
  // is delivered before the next goes out. Resolves with the seconds taken
  // until the last report reached the callback.
  async function pushReports(from, n, wait) {
    const pushes = [];
    for (let done = 0; done < n; done += PUSH) pushes.push([from + done, Math.min(PUSH, n - done)]);
    const delivered = (upTo) => new Promise((resolve, reject) => {
      expectedReports = upTo;
      onAllReports = resolve;
      if (reports >= upTo) resolve();
      setTimeout(() => reject(new Error(`only ${reports} of ${upTo} order reports arrived`)), 300000).unref();
    });
    if (wait) {
      // Each push's texts are made just before it, so that the memory samples
      // do not count texts still waiting in this process.
      const started = process.hrtime.bigint();
      for (const [first, size] of pushes) {
        const arrived = delivered(first + size);
        await broker.push(reportTexts(first, size));
        await arrived;
        if (process.env.BENCH_DEBUG) { const r = rssMiB(); const m = process.memoryUsage(); console.error(`reports ${reports}: RSS ${fmt(r)} heapTotal ${fmt(m.heapTotal / 1048576)} heapUsed ${fmt(m.heapUsed / 1048576)} external ${fmt(m.external / 1048576)}`); }
      }
      return Number(process.hrtime.bigint() - started) / 1e9;
    }
    const texts = pushes.map(([first, size]) => reportTexts(first, size));
    const started = process.hrtime.bigint();
    const arrived = delivered(from + n);
    await Promise.all(texts.map((t) => broker.push(t)));
    await arrived;
    return Number(process.hrtime.bigint() - started) / 1e9;
  }
  await pushReports(0, FIRST_REPORTS, true);
  memory.reportsFirst = rssMiB();
  if (NOTIFY > FIRST_REPORTS) await pushReports(FIRST_REPORTS, NOTIFY - FIRST_REPORTS, true);
  memory.reportsEnd = rssMiB();
  const seconds = await pushReports(NOTIFY, NOTIFY, false);
  memory.burstEnd = rssMiB();
  const notifications = { n: NOTIFY, seconds, perSecond: NOTIFY / seconds, received: reports, outOfOrder, failed };

  sdk.shutdown();
  await broker.close();

  // ---------------------------------------------------------------- report
  const overhead = orderAddon.medianUs - orderPlain.medianUs - signCoreStats.medianUs;
  const rows = [
    ['placeOrder through the addon', orderAddon],
    ['same frame, plain ws client', orderPlain],
    ['same frame, plain ws client signing first', orderPlainSigned],
    ['one signature, core signer (C++)', signCoreStats],
    ['one signature, Node crypto.sign', signNode],
    ['orderHistory through the addon', queryAddon],
    ['same frame, plain ws client', queryPlain],
  ];
  const out = [];
  out.push(`tolva bench: ${os.cpus().length} cores (${os.cpus()[0].model.trim()}), Node ${process.version}, `
    + `load average ${os.loadavg().map((l) => l.toFixed(1)).join(' ')}`);
  out.push('');
  out.push('| measurement | calls | median µs | p99 µs | mean µs |');
  out.push('|---|---:|---:|---:|---:|');
  for (const [name, s] of rows) {
    out.push(`| ${name} | ${s.n} | ${fmt(s.medianUs)} | ${fmt(s.p99Us)} | ${fmt(s.meanUs)} |`);
  }
  out.push('');
  out.push(`placeOrder: addon / plain ws = ${fmt(orderAddon.medianUs / orderPlain.medianUs, 2)} at the median; `
    + `addon - (plain ws + signature) = ${fmt(overhead)} µs (median), `
    + `${fmt(orderAddon.p99Us - orderPlain.p99Us - signCoreStats.p99Us)} µs (p99); `
    + `addon - plain ws signing first = ${fmt(orderAddon.medianUs - orderPlainSigned.medianUs)} µs (median)`);
  out.push(`signature: core signer ${fmt(signCoreStats.medianUs)} µs, of which the RSA operation `
    + `${fmt(signCoreStats.rsaMedianUs)} µs (medians)`);
  out.push(`orderHistory: addon / plain ws = ${fmt(queryAddon.medianUs / queryPlain.medianUs, 2)} at the median; `
    + `addon - plain ws = ${fmt(queryAddon.medianUs - queryPlain.medianUs)} µs (median), `
    + `${fmt(queryAddon.p99Us - queryPlain.p99Us)} µs (p99)`);
  out.push(`order reports: ${NOTIFY} pushed in one burst reached the callback in ${fmt(seconds, 2)} s = `
    + `${Math.round(notifications.perSecond)} /s; received ${reports} of ${2 * NOTIFY} in all, out of order `
    + `${outOfOrder}, failed ${failed}`);
  out.push(`RSS MiB: after ${FIRST_ORDERS} orders ${fmt(memory.ordersFirst)}, after ${ORDERS} ${fmt(memory.ordersEnd)} `
    + `(+${fmt(memory.ordersEnd - memory.ordersFirst)}); after ${FIRST_REPORTS} reports ${fmt(memory.reportsFirst)}, `
    + `after ${NOTIFY} ${fmt(memory.reportsEnd)} (+${fmt(memory.reportsEnd - memory.reportsFirst)}); `
    + `after the burst of ${NOTIFY} ${fmt(memory.burstEnd)}`);
  console.log(out.join('\n'));
  if (process.env.BENCH_JSON) {
    fs.writeFileSync(process.env.BENCH_JSON, JSON.stringify({ orderAddon, orderPlain, orderPlainSigned,
      queryAddon, queryPlain, signCore: signCoreStats, signNode, notifications, memory, overheadUs: overhead },
    null, 2));
  }
  fs.rmSync(work, { recursive: true, force: true });
  const ok = reports === 2 * NOTIFY && outOfOrder === 0 && failed === 0;
  if (!ok) process.exitCode = 1;
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});
