'use strict';
// An example session against the loopback fake broker: a CoreSdk connects over
// wss, logs in with a test certificate, places a signed stock order, receives
// the broker's order report and fill and the session events through its
// callbacks, logs out and shuts down.
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const { CoreSdk } = require('../index.js');
const { FakeBroker, notifyFrame } = require('../tests/js/fake_broker/index.js');
const { makeTestCert, verifySha1 } = require('../tests/js/support/cert_fixtures.js');
const {
  PERSONAL_ID, ACCOUNTS, loginScript, stockOrderBody, stockFilledBody,
} = require('../tests/js/support/login_script.js');
const { replyThenPush } = require('../tests/js/support/sdk_session.js');

// The broker's answer to the order ("SetXBFTXOrd"): the order result, then
// the order report and, a moment later in real life, the fill.
const ORDER_RESULT = { _oxtp: 0, domn: 1, date: '20240105', lino: 0, sess: 0, txse: '00001', comp: 6460,
  sett: '1234567', comm: 'A0001', symb: '2330', losh: 1, txpt: 0, txpr: 580, txsh: 1000, txcn: 0, txtr: 0,
  clor: 'demo', tttm: '090000123' };
const PUSHED = [
  notifyFrame('ICPXBF.XBFTXORD', stockOrderBody('00001', { comm: 'A0001', losh: 1, txpt: 0, txpr: 580, txsh: 1000 })),
  notifyFrame('ICPXBF.XBFTXFIL', stockFilledBody('F0001', { agpr: 580, fxpr: 580 })),
];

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
  await broker.setReply('SetXBFTXOrd', replyThenPush({ XBFTXORD: ORDER_RESULT }, PUSHED));
  console.log(`fake broker listening at ${broker.url}`);

  const sdk = new CoreSdk('demo', null, null, broker.url);
  const events = [];
  let notifications = 0;
  try {
    sdk.innerSetOnEvent((err, [code, message]) => {
      events.push(code);
      console.log(`  event    ${code || '(no code)'} ${message}`);
    });
    sdk.innerSetOnOrder((err, r) => {
      notifications++;
      console.log(`  order    seq ${r.data.seqNo} order no ${r.data.orderNo} ${r.data.stockNo} ok=${r.isSuccess}`);
    });
    sdk.innerSetOnOrderChanged((err, r) => {
      notifications++;
      console.log(`  changed  seq ${r.data.seqNo} ok=${r.isSuccess}${r.message ? ` ${r.message}` : ''}`);
    });
    sdk.setOnFilled((err, f) => {
      notifications++;
      console.log(err ? `  fill     error ${err.message}`
        : `  fill     ${f.filledNo} order no ${f.orderNo} ${f.stockNo} ${f.buySell} ${f.filledQty} @ ${f.filledPrice}`);
    });

    const login = sdk.login(PERSONAL_ID, 'password', cert.p12, 'demo-password');
    if (!login.isSuccess) throw new Error(`login failed: ${login.message}`);
    console.log(`\nlogged in as ${PERSONAL_ID}; accounts:`);
    for (const a of login.data) console.log(`  ${a.branchNo}-${a.account} ${a.accountType} ${a.name}`);
    await until(() => events.includes('200'));

    const [account] = ACCOUNTS;
    const order = { buySell: 'Buy', symbol: '2330', quantity: 1000, marketType: 'Common', priceType: 'Limit',
      price: '580', timeInForce: 'ROD', orderType: 'Stock', userDef: 'demo' };
    console.log(`\nplaceOrder ${JSON.stringify(order)}`);
    const placed = sdk.stock.placeOrder(account, order);
    // Printed before the first await: the notifications wait for the event loop.
    const sent = broker.framesSync().filter((f) => f.header && f.header._oprn === 'SetXBFTXOrd').at(-1);
    const { _sigf: sigf, _sign: sign, _sigs: sigs, ...fields } = sent.body;
    const signedText = Object.values(fields).map((v) => (typeof v === 'string' ? v : JSON.stringify(v))).join(',');
    console.log(`  sent     ${JSON.stringify(sent.header)}${JSON.stringify(fields)}`);
    console.log(`  signed   _sigf=${sigf} _sigs=${sigs} _sign=${sign.slice(0, 16)}... `
      + `verified: ${verifySha1(cert.pubPem, signedText, sign)}`);
    console.log(`  result   ${JSON.stringify(placed)}`);

    console.log('\nnotifications that follow:');
    await until(() => notifications >= 2);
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
