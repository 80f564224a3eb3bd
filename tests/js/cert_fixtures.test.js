'use strict';
const test = require('node:test');
const assert = require('node:assert');
const crypto = require('node:crypto');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { makeTestCert, verifySha1 } = require('./support/cert_fixtures');

test('test certificates are made as asked and their signatures check', (t) => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'tolva-cert-'));
  t.after(() => fs.rmSync(dir, { recursive: true, force: true }));

  const files = makeTestCert(dir, 'user', {
    id: 'A123456789',
    serial: '0123456789ABCDEF0123456789ABCDEF',
    format: 'legacy',
    start: '20200101000000Z',
    end: '20210101000000Z',
  });
  for (const f of Object.values(files)) assert.ok(fs.statSync(f).size > 0, f);

  const cert = new crypto.X509Certificate(fs.readFileSync(files.certPem));
  assert.strictEqual(cert.serialNumber, '0123456789ABCDEF0123456789ABCDEF');
  assert.strictEqual(cert.subject, 'C=TW\nO=Tolva Test\nCN=A123456789');
  assert.strictEqual(new Date(cert.validTo).toISOString(), '2021-01-01T00:00:00.000Z');

  const key = crypto.createPrivateKey(fs.readFileSync(files.keyPem));
  const signature = crypto.sign('sha1', Buffer.from('A123456789'), key).toString('base64');
  assert.ok(verifySha1(files.pubPem, 'A123456789', signature));
  assert.ok(!verifySha1(files.pubPem, 'A123456788', signature));
});

test("Node's own crypto offers no RC2: the legacy provider is not in its default context", () => {
  // The addon decrypts RC2 files with a private OpenSSL context; this must stay so
  // after the addon has loaded such a file.
  assert.throws(() => crypto.createCipheriv('rc2-40-cbc', Buffer.alloc(5), Buffer.alloc(8)),
    { code: 'ERR_OSSL_EVP_UNSUPPORTED' });
});
