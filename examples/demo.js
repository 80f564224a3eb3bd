'use strict';
// An example session against the loopback fake broker: a CoreSdk connects over
// wss, logs in with a test certificate, receives order and fill notifications
// and session events through its callbacks, logs out and shuts down.
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const { CoreSdk } = require('../index.js');
const { FakeBroker } = require('../tests/js/fake_broker/index.js');
const { makeTestCert } = require('../tests/js/support/cert_fixtures.js');
const {
  PERSONAL_ID, loginScript, stockOrderBody, stockFilledBody, futoptOrderBody,
} = require('../tests/js/support/login_script.js');

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

async function until(check, timeoutMs = 5000) {
  const deadline = Date.now() + timeoutMs;
  while (!check() && Date.now() < deadline) await sleep(10);
}

async function main() {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'tolva-demo-'));
  const cert = makeTestCert(dir, 'demo', { id: PERSONAL_ID, password: 'demo-password' });
  const broker = await FakeBroker.start({ tls: true });
  process.env.SSL_CERT_FILE = broker.caFile; // trust the fake broker's test CA
  await broker.setReply('AthMFAAUTHN', loginScript());
  console.log(`fake broker listening at ${broker.url}`);

  const sdk = new CoreSdk('demo', null, null, broker.url);
  const events = [];
  try {
    sdk.innerSetOnEvent((err, [code, message]) => {
      events.push(code);
      console.log(`  event    ${code || '(no code)'} ${message}`);
    });
    sdk.innerSetOnOrder((err, r) => console.log(`  order    seq ${r.data.seqNo} ${r.data.stockNo} ok=${r.isSuccess}`));
    sdk.innerSetOnOrderChanged((err, r) => console.log(`  changed  seq ${r.data.seqNo} ok=${r.isSuccess}`
      + (r.message ? ` ${r.message}` : '')));
    sdk.setOnFilled((err, f) => console.log(err ? `  fill     error ${err.message}`
      : `  fill     ${f.filledNo} ${f.stockNo} ${f.filledQty} @ ${f.filledPrice}`));
    sdk.innerSetOnFutoptOrder((err, r) => console.log(`  futopt   seq ${r.data.seqNo} ${r.data.marketType}`));

    const login = sdk.login(PERSONAL_ID, 'password', cert.p12, 'demo-password');
    if (!login.isSuccess) throw new Error(`login failed: ${login.message}`);
    console.log(`\nlogged in as ${PERSONAL_ID}; accounts:`);
    for (const a of login.data) console.log(`  ${a.branchNo}-${a.account} ${a.accountType} ${a.name}`);

    console.log('\nnotifications pushed by the broker:');
    await broker.notify('ICPXBF.XBFTXORD', stockOrderBody('00001'));
    await broker.notify('ICPXBF.XBFTXORD', stockOrderBody('00001', { _oxtp: 2, txen: '刪單失敗', txec: 'E21' }));
    await broker.notify('ICPXBF.XBFTXFIL', stockFilledBody('F0001'));
    await broker.notify('ICPXBF.XBFTXORD', futoptOrderBody('00002'));
    await until(() => events.includes('200'));
    await sleep(200);

    console.log('\nlogout:', sdk.logout());
    await until(() => events.includes('302'));
  } finally {
    sdk.shutdown();
    await broker.close();
    fs.rmSync(dir, { recursive: true, force: true });
  }
  console.log('\nsession events received:', events.map((c) => c || "''").join(' '));
}

main().catch((e) => {
  console.error(e);
  process.exitCode = 1;
});
