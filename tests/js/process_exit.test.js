'use strict';
// Whether a Node process that uses CoreSdk ends by itself: callbacks keep the
// event loop alive while the session is logged in, not after logout or
// shutdown; the process then ends cleanly.
const test = require('node:test');
const assert = require('node:assert');
const { spawn } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const { makeTestCert } = require('./support/cert_fixtures.js');

const work = fs.mkdtempSync(path.join(os.tmpdir(), 'tolva-exit-'));
const cert = makeTestCert(work, 'user', { password: 'cert-pw' });

// A child that starts its own broker, makes a CoreSdk with two callbacks,
// runs `steps` and prints "ready".
function childScript(steps) {
  const req = (p) => `require(${JSON.stringify(path.join(__dirname, p))})`;
  return `
    const { CoreSdk } = ${req('../../index.js')};
    const { FakeBroker } = ${req('fake_broker/index.js')};
    const { PERSONAL_ID, loginScript } = ${req('support/login_script.js')};
    (async () => {
      const broker = await FakeBroker.start();
      await broker.setReply('AthMFAAUTHN', loginScript());
      const sdk = new CoreSdk('exit-test', null, null, broker.url);
      sdk.innerSetOnEvent(() => {});
      sdk.setOnFilled(() => {});
      const login = () => {
        const r = sdk.login(PERSONAL_ID, 'pw', ${JSON.stringify(cert.p12)}, 'cert-pw');
        if (!r.isSuccess) throw new Error(r.message);
      };
      ${steps}
      console.log('ready');
    })().catch((e) => { console.error(e); process.exitCode = 2; });`;
}

// Runs the child until it exits (at most 30 s). With `aliveMs`, a child still
// running that long after printing "ready" is killed and reported as running.
function run(steps, aliveMs) {
  return new Promise((resolve, reject) => {
    const child = spawn(process.execPath, ['-e', childScript(steps)], { cwd: work, env: process.env });
    let stdout = '';
    let stderr = '';
    let timer = null;
    const stop = () => {
      child.kill('SIGKILL');
      resolve({ running: true, stdout, stderr });
    };
    const limit = setTimeout(stop, 30000);
    child.stdout.on('data', (d) => {
      stdout += d;
      if (aliveMs !== undefined && timer === null && stdout.includes('ready')) timer = setTimeout(stop, aliveMs);
    });
    child.stderr.on('data', (d) => { stderr += d; });
    child.on('error', reject);
    child.on('exit', (code, signal) => {
      clearTimeout(limit);
      clearTimeout(timer);
      resolve({ running: false, code, signal, stdout, stderr });
    });
  });
}

test('after logout, or after shutdown, the process ends by itself and cleanly', async () => {
  // A callback set after shutdown is never called, so it does not hold the process either.
  for (const steps of ['login(); sdk.logout();', 'sdk.shutdown(); sdk.innerSetOnOrder(() => {}); login();']) {
    const r = await run(steps);
    assert.deepStrictEqual([r.running, r.code, r.stdout.trim()], [false, 0, 'ready'], `${steps}\n${r.stderr}`);
    assert.strictEqual(r.stderr, '', steps);
  }
});

test('while logged in, the callbacks keep the process alive', async () => {
  const r = await run('login();', 1500);
  assert.strictEqual(r.running, true, r.stderr);
  assert.strictEqual(r.stdout.trim(), 'ready');
});

test('a callback that throws in the middle of a burst: the calls after it still happen, in order', async () => {
  const r = await run(`
    const { notifyFrame } = require(${JSON.stringify(path.join(__dirname, 'fake_broker/index.js'))});
    const { stockOrderBody } = require(${JSON.stringify(path.join(__dirname, 'support/login_script.js'))});
    let thrown = 0;
    process.on('uncaughtException', () => { thrown++; });
    const seqs = [];
    sdk.innerSetOnOrder((err, report) => {
      seqs.push(report.data.seqNo);
      if (seqs.length === 5) throw new Error('thrown by a callback');
    });
    await broker.push(Array.from({ length: 1000 }, (_, i) => notifyFrame('ICPXBF.XBFTXORD', stockOrderBody(String(i)))));
    while (seqs.length < 1000) await new Promise((resolve) => setTimeout(resolve, 10));
    const ordered = seqs.every((s, i) => s === String(i));
    console.log(JSON.stringify({ count: seqs.length, ordered, thrown }));
    sdk.shutdown();
    await broker.close();`);
  assert.strictEqual(r.running, false, r.stderr);
  assert.deepStrictEqual(JSON.parse(r.stdout.split('\n')[0]), { count: 1000, ordered: true, thrown: 1 }, r.stderr);
});

test('an exception thrown by a callback is an uncaught exception of the process', async () => {
  const r = await run("sdk.innerSetOnEvent(() => { throw new Error('thrown by a callback'); }); login();");
  assert.strictEqual(r.running, false);
  assert.strictEqual(r.code, 1, r.stderr);
  assert.match(r.stderr, /Error: thrown by a callback/);
  assert.doesNotMatch(r.stderr, /Sanitizer|runtime error/);
});
