'use strict';
// Certificates and signatures inside Node, whose own OpenSSL serves the addon
// too: RC2 and PBES2 files load, signatures verify, the legacy provider stays
// private and a failed load leaves Node's crypto working.
const test = require('node:test');
const assert = require('node:assert');
const crypto = require('node:crypto');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const { CoreSdk } = require('../../index.js');
const probe = require('./support/probe.js');
const { FakeBroker } = require('./fake_broker/index.js');
const { makeTestCert, verifySha1 } = require('./support/cert_fixtures.js');
const { PERSONAL_ID, loginScript } = require('./support/login_script.js');

const work = fs.mkdtempSync(path.join(os.tmpdir(), 'tolva-node-crypto-'));
process.chdir(work);
const PASSWORD = 'cert-pw';
const pbes2 = makeTestCert(work, 'pbes2', { id: PERSONAL_ID, password: PASSWORD, serial: '8A1B' });
const legacy = makeTestCert(work, 'legacy', { id: PERSONAL_ID, password: PASSWORD, serial: '8A1B', format: 'legacy',
  key: pbes2.keyPem });

const rc2InNode = () => crypto.createCipheriv('rc2-40-cbc', Buffer.alloc(5), Buffer.alloc(8));

function nodeCryptoWorks() {
  const key = crypto.createPrivateKey(fs.readFileSync(pbes2.keyPem));
  const signature = crypto.sign('sha256', Buffer.from('abc'), key);
  assert.ok(crypto.verify('sha256', Buffer.from('abc'), crypto.createPublicKey(key), signature));
  assert.strictEqual(crypto.createHash('sha256').update('abc').digest('hex'),
    'ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad');
  const cipher = crypto.createCipheriv('aes-128-cbc', Buffer.alloc(16), Buffer.alloc(16));
  assert.strictEqual(Buffer.concat([cipher.update('x'), cipher.final()]).length, 16);
}

test('login over wss with an RC2 file and with a PBES2 file: the second step is signed by the key', async () => {
  const broker = await FakeBroker.start({ tls: true });
  const trust = process.env.SSL_CERT_FILE;
  process.env.SSL_CERT_FILE = broker.caFile;
  const sdk = new CoreSdk('crypto-test', null, null, broker.url);
  try {
    await broker.setReply('AthMFAAUTHN', loginScript());
    for (const file of [legacy.p12, pbes2.p12]) {
      await broker.clearFrames();
      const result = sdk.login(PERSONAL_ID, 'pw', file, PASSWORD);
      assert.strictEqual(result.isSuccess, true, result.message);
      const second = broker.framesSync().find((f) => f.body && f.body.auca === 100);
      assert.strictEqual(second.body.ause, '35355');
      assert.ok(verifySha1(pbes2.pubPem, PERSONAL_ID, second.body.auth), file);
    }
    assert.throws(rc2InNode, { code: 'ERR_OSSL_EVP_UNSUPPORTED' });
    sdk.logout();
  } finally {
    sdk.shutdown();
    process.env.SSL_CERT_FILE = trust;
    await broker.close();
  }
});

test('order actions are signed as the broker checks them, with either file', () => {
  const body = { a: 'x,y', b: 1, c: [1, 'z'], d: null, e: { k: true }, f: '' };
  for (const file of [legacy.p12, pbes2.p12]) {
    const signed = JSON.parse(probe.signWithCertificate(file, PASSWORD, PERSONAL_ID, JSON.stringify(body)));
    assert.strictEqual(signed._sigf, 'a,b,c,d,e,f');
    assert.strictEqual(signed._sigs, '35355');
    assert.ok(verifySha1(pbes2.pubPem, 'x,y,1,[1,"z"],null,{"k":true},', signed._sign), file);
    assert.ok(!verifySha1(pbes2.pubPem, 'x,y,1,[1,"z"],null,{"k":true}', signed._sign));
  }
  assert.throws(rc2InNode, { code: 'ERR_OSSL_EVP_UNSUPPORTED' });
});

test('a failed load does not disturb the next crypto call of Node', () => {
  for (const [file, message] of [[legacy.p12, 'certificate key error'], [pbes2.p12, 'certificate key error'],
    [path.join(work, 'pbes2.key.pem'), 'cert file read error']]) {
    assert.throws(() => probe.signWithCertificate(file, 'wrong', PERSONAL_ID, '{}'), { message });
    nodeCryptoWorks();
  }
  assert.throws(rc2InNode, { code: 'ERR_OSSL_EVP_UNSUPPORTED' });
});
