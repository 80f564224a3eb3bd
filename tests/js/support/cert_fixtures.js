'use strict';
// Test certificates made with the openssl command through tests/tools/make-test-cert.sh,
// shared by the JavaScript tests (login tests use the same files as the C++ tests).
const { execFileSync } = require('node:child_process');
const crypto = require('node:crypto');
const path = require('node:path');

const SCRIPT = path.join(__dirname, '..', '..', 'tools', 'make-test-cert.sh');

// Makes NAME.p12, NAME.key.pem, NAME.pub.pem and NAME.cert.pem in `dir`.
// options: subject, id, serial (hex), password, format (default | legacy | nocertpbe | nocerts),
// start, end (YYYYMMDDHHMMSSZ), key (PEM path to reuse), bits.
function makeTestCert(dir, name, options = {}) {
  const args = [SCRIPT, dir, name];
  for (const [key, value] of Object.entries(options)) {
    if (value !== undefined) args.push(`--${key}`, String(value));
  }
  execFileSync('sh', args, { stdio: ['ignore', 'ignore', 'pipe'] });
  const base = path.join(dir, name);
  return {
    p12: `${base}.p12`,
    keyPem: `${base}.key.pem`,
    pubPem: `${base}.pub.pem`,
    certPem: `${base}.cert.pem`,
  };
}

// True when `signatureBase64` is an RSA PKCS#1 v1.5 SHA-1 signature of `message`
// (UTF-8) under the public key in `pubPem`.
function verifySha1(pubPem, message, signatureBase64) {
  const key = crypto.createPublicKey(require('node:fs').readFileSync(pubPem));
  return crypto.verify('sha1', Buffer.from(message, 'utf8'), key, Buffer.from(signatureBase64, 'base64'));
}

module.exports = { makeTestCert, verifySha1 };
