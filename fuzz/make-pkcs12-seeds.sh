#!/bin/sh
# Makes the seed corpus of pkcs12_fuzzer with the openssl command: one
# PKCS#12 file per encryption scheme the reader supports, all with the
# fuzzer's password, a small RSA key (fast to check) and the fuzzer's
# personal id in the subject, plus composed inputs ('K', key length, PKCS#8
# key, DER certificate). Run once; the files are kept in fuzz/corpus/pkcs12.
#
#   fuzz/make-pkcs12-seeds.sh [OUTDIR]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
out=${1:-$here/corpus/pkcs12}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$out"

"$here/../tests/tools/make-test-cert.sh" "$work" user --bits 512 --password fuzz-password >/dev/null
key=$work/user.key.pem
cert=$work/user.cert.pem
TOLVA_P12_PASSWORD=fuzz-password
export TOLVA_P12_PASSWORD

p12() {  # NAME [openssl pkcs12 options]
  name=$1
  shift
  openssl pkcs12 -export "$@" -inkey "$key" -in "$cert" -name user -passout env:TOLVA_P12_PASSWORD \
    -out "$out/$name.p12"
}
p12 pbes2-aes256-sha256-iter2048
p12 pbes2-aes256-iter1 -iter 1 -maciter
p12 pbes2-aes128-iter1 -iter 1 -keypbe AES-128-CBC -certpbe AES-128-CBC
p12 pbes2-aes192-iter1 -iter 1 -keypbe AES-192-CBC -certpbe AES-192-CBC
p12 legacy-rc2-3des-iter1 -legacy -iter 1
p12 3des-iter1 -iter 1 -keypbe PBE-SHA1-3DES -certpbe PBE-SHA1-3DES
p12 rc2-40-key-iter1 -legacy -iter 1 -keypbe PBE-SHA1-RC2-40 -certpbe PBE-SHA1-RC2-40
p12 certs-unencrypted-iter1 -iter 1 -certpbe NONE
p12 all-unencrypted -keypbe NONE -certpbe NONE -nomac
p12 no-mac-iter1 -iter 1 -nomac
openssl pkcs12 -export -iter 1 -nocerts -inkey "$key" -passout env:TOLVA_P12_PASSWORD -out "$out/key-only-iter1.p12" 2>/dev/null

# The PFX and its outer content info again with indefinite lengths (BER).
python3 - "$out/certs-unencrypted-iter1.p12" "$out/certs-unencrypted-iter1-ber.p12" <<'PY'
import sys
def read(b, i):
    tag = b[i]; i += 1
    n = b[i]; i += 1
    if n & 0x80:
        k = n & 0x7F; n = int.from_bytes(b[i:i + k], 'big'); i += k
    return tag, b[i:i + n], i + n
def ber(b, depth):
    tag, content, end = read(b, 0)
    if not tag & 0x20 or depth == 0:
        return b[:end]
    parts, i = [], 0
    while i < len(content):
        _, _, used = read(content[i:], 0)
        parts.append(ber(content[i:i + used], depth - 1)); i += used
    return bytes([tag, 0x80]) + b''.join(parts) + b'\0\0'
data = open(sys.argv[1], 'rb').read()
open(sys.argv[2], 'wb').write(ber(data, 3))
PY

# The encrypted certificate content 40 times over (one reading decrypts within
# one iteration budget).
python3 - "$out/pbes2-aes256-iter1.p12" "$out/many-encrypted-contents-iter1.p12" <<'PY'
import sys
def read(b, i=0):
    tag = b[i]; i += 1
    n = b[i]; i += 1
    if n & 0x80:
        k = n & 0x7F; n = int.from_bytes(b[i:i + k], 'big'); i += k
    return tag, b[i:i + n], i + n
def children(content):
    out, i = [], 0
    while i < len(content):
        _, _, end = read(content, i); out.append(content[i:end]); i = end
    return out
def tlv(tag, content):
    n = len(content)
    length = bytes([n]) if n < 0x80 else bytes([0x80 | ((n.bit_length() + 7) // 8)]) + n.to_bytes((n.bit_length() + 7) // 8, 'big')
    return bytes([tag]) + length + content
version, auth_safe_info = children(read(open(sys.argv[1], 'rb').read())[1])[:2]
oid, explicit = children(read(auth_safe_info)[1])
infos = children(read(read(read(explicit)[1])[1])[1])
auth_safe = tlv(0x30, b''.join([infos[0]] * 40 + infos[1:]))
info = tlv(0x30, oid + tlv(0xA0, tlv(0x04, auth_safe)))
open(sys.argv[2], 'wb').write(tlv(0x30, version + info))
PY

# Composed inputs: 'K', the key's length (two bytes, big-endian), the PKCS#8
# key, the DER certificate.
openssl pkcs8 -topk8 -nocrypt -in "$key" -outform DER -out "$work/key.der"
openssl x509 -in "$cert" -outform DER -out "$work/cert.der"
python3 - "$work/key.der" "$work/cert.der" "$out/composed-key-and-cert" <<'PY'
import sys
key = open(sys.argv[1], 'rb').read()
cert = open(sys.argv[2], 'rb').read()
open(sys.argv[3], 'wb').write(b'K' + len(key).to_bytes(2, 'big') + key + cert)
PY
ls "$out"
