#!/bin/sh
# Makes a test certificate and its PKCS#12 file with the openssl command.
#
#   make-test-cert.sh OUTDIR NAME [options]
#
#   --subject SUBJ   subject in openssl's -subj form (default /C=TW/O=Tolva Test/CN=A123456789)
#   --id ID          shorthand for --subject "/C=TW/O=Tolva Test/CN=ID"
#   --serial HEX     serial number in hexadecimal (default 01)
#   --password PW    PKCS#12 password (default test-password)
#   --format F       default (PBES2, AES-256-CBC, HMAC-SHA256), legacy (RC2-40 certificates,
#                    3DES key), nocertpbe (certificates unencrypted, key PBES2), nocerts (key only)
#   --start T --end T  validity as YYYYMMDDHHMMSSZ (default 20240101000000Z .. 20991231235959Z)
#   --key FILE       use this RSA key (PEM) instead of making one
#   --bits N         size of a new key (default 2048)
#
# Writes OUTDIR/NAME.key.pem, NAME.pub.pem, NAME.cert.pem and NAME.p12.
set -eu

if [ $# -lt 2 ]; then
  sed -n '2,17p' "$0" >&2
  exit 2
fi
out=$1
name=$2
shift 2

subject="/C=TW/O=Tolva Test/CN=A123456789"
serial=01
password=test-password
format=default
start=20240101000000Z
end=20991231235959Z
key=""
bits=2048

while [ $# -gt 0 ]; do
  case "$1" in
    --subject) subject=$2 ;;
    --id) subject="/C=TW/O=Tolva Test/CN=$2" ;;
    --serial) serial=$2 ;;
    --password) password=$2 ;;
    --format) format=$2 ;;
    --start) start=$2 ;;
    --end) end=$2 ;;
    --key) key=$2 ;;
    --bits) bits=$2 ;;
    *) echo "unknown option $1" >&2; exit 2 ;;
  esac
  shift 2
done

mkdir -p "$out"
base="$out/$name"
work=$(mktemp -d "$out/.ca.XXXXXX")
trap 'rm -rf "$work"' EXIT

if [ -n "$key" ]; then
  cp "$key" "$base.key.pem"
else
  openssl genpkey -algorithm RSA -pkeyopt "rsa_keygen_bits:$bits" -out "$base.key.pem" 2>/dev/null
fi
openssl pkey -in "$base.key.pem" -pubout -out "$base.pub.pem"

# A self-signed certificate through "openssl ca", which takes any serial and
# any validity period (also one that has already ended).
case $(( ${#serial} % 2 )) in 1) serial="0$serial" ;; esac
echo "$serial" > "$work/serial"
: > "$work/index.txt"
cat > "$work/ca.cnf" <<CNF
[ ca ]
default_ca = test_ca
[ test_ca ]
dir = $work
database = \$dir/index.txt
serial = \$dir/serial
new_certs_dir = \$dir
default_md = sha256
policy = policy_any
unique_subject = no
email_in_dn = no
[ policy_any ]
commonName = optional
[ user_cert ]
basicConstraints = CA:FALSE
keyUsage = digitalSignature, nonRepudiation
[ req ]
distinguished_name = req_dn
string_mask = utf8only
utf8 = yes
[ req_dn ]
CNF
openssl req -new -config "$work/ca.cnf" -key "$base.key.pem" -subj "$subject" -out "$work/req.csr"
openssl ca -batch -selfsign -config "$work/ca.cnf" -keyfile "$base.key.pem" -in "$work/req.csr" \
  -startdate "$start" -enddate "$end" -extensions user_cert -preserveDN -notext -out "$base.cert.pem" 2>"$work/ca.log" ||
  { cat "$work/ca.log" >&2; exit 1; }

TOLVA_P12_PASSWORD=$password
export TOLVA_P12_PASSWORD
case "$format" in
  default) set -- ;;
  legacy) set -- -legacy ;;
  nocertpbe) set -- -certpbe NONE ;;
  nocerts) set -- -nocerts ;;
  *) echo "unknown format $format" >&2; exit 2 ;;
esac
if [ "$format" = nocerts ]; then
  openssl pkcs12 -export "$@" -inkey "$base.key.pem" -passout env:TOLVA_P12_PASSWORD -out "$base.p12"
else
  openssl pkcs12 -export "$@" -inkey "$base.key.pem" -in "$base.cert.pem" -name "$name" \
    -passout env:TOLVA_P12_PASSWORD -out "$base.p12"
fi
