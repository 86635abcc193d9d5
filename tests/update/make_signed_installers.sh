#!/usr/bin/env bash
# make_signed_installers.sh <fake installer.exe> <older fake installer.exe> <dist dir> <out dir>:
# the installers the update tests verify, signed at build time with osslsigncode. The fake
# installer's version resource is 2.3.0.0, the older one's 2.2.0.0.
#   maker.exe      signed by the program's own publisher (the build's signing certificate)
#   old.exe        the older version, signed by the maker
#   other.exe      signed by another publisher, with a certificate from another authority
#   untrusted.exe  signed by a publisher whose authority nobody trusts
#   unsigned.exe   no signature
#   altered.exe    signed by the maker, then one byte of its code changed
#   truncated.exe  signed by the maker, its signature then cut short
#   revoked.exe    signed with a certificate that its authority's revocation list names
#   current.exe    signed with a certificate that the same list does not name
#   offline.exe    signed with a certificate whose revocation list cannot be fetched
# trusted/*.der are the authorities the tests trust (the build's, the other publisher's and
# the revocation test's); the untrusted one is not among them.
set -euo pipefail
installer=$1 older=$2 dist=$3 out=$4
here=$(cd "$(dirname "$0")" && pwd)
sign=$here/../../dist/sign.sh
mkdir -p "$out/trusted"
bash "$here/../../dist/dev-cert.sh" "$out/other-publisher" "Outra Empresa Ltda" "Outra Autoridade"
bash "$here/../../dist/dev-cert.sh" "$out/untrusted-publisher" "Editor Desconhecido" \
  "Autoridade Desconhecida"
cp "$installer" "$out/unsigned.exe"
for name in maker altered truncated other untrusted revoked current offline; do
  cp "$installer" "$out/$name.exe"
done
cp "$older" "$out/old.exe"
for name in maker old altered truncated; do
  bash "$sign" "$dist/../signing/chain.pem" "$dist/../signing/key.pem" "$out/$name.exe"
done
bash "$sign" "$out/other-publisher/chain.pem" "$out/other-publisher/key.pem" "$out/other.exe"
bash "$sign" "$out/untrusted-publisher/chain.pem" "$out/untrusted-publisher/key.pem" \
  "$out/untrusted.exe"

# An authority with a revocation list that Wine fetches from a file URL: one certificate is
# on it, another names a list at an address where nothing answers.
rev=$out/revocation
rm -rf "$rev"
mkdir -p "$rev/db"
crl_url="file:///Z:${rev}/ca.crl"
(
  cd "$rev"
  printf 'basicConstraints=critical,CA:TRUE\nkeyUsage=critical,keyCertSign,cRLSign\nsubjectKeyIdentifier=hash\n' >ca.ext
  openssl req -new -newkey rsa:2048 -nodes -keyout ca.key -subj "/CN=Autoridade com Revogação" \
    -out ca.csr 2>/dev/null
  openssl x509 -req -in ca.csr -signkey ca.key -days 3650 -sha256 -extfile ca.ext -out ca.pem \
    2>/dev/null
  leaf() {  # name, revocation list address
    printf '%s\n' 'basicConstraints=critical,CA:FALSE' 'keyUsage=critical,digitalSignature' \
      'extendedKeyUsage=codeSigning' 'subjectKeyIdentifier=hash' 'authorityKeyIdentifier=keyid' \
      "crlDistributionPoints=URI:$2" >"$1.ext"
    openssl req -new -newkey rsa:2048 -nodes -keyout "$1.key" -subj "/CN=Editor $1" \
      -out "$1.csr" 2>/dev/null
    openssl x509 -req -in "$1.csr" -CA ca.pem -CAkey ca.key -CAcreateserial -days 1825 -sha256 \
      -extfile "$1.ext" -out "$1.pem" 2>/dev/null
    cat "$1.pem" ca.pem >"$1.chain"
  }
  leaf revoked "$crl_url"
  leaf current "$crl_url"
  leaf offline "http://127.0.0.1:9/ca.crl"
  touch db/index.txt
  echo 01 >db/crlnumber
  printf '[ca]\ndefault_ca=c\n[c]\ndatabase=db/index.txt\ncrlnumber=db/crlnumber\ndefault_md=sha256\ndefault_crl_days=3650\n' >ca.cnf
  openssl ca -config ca.cnf -keyfile ca.key -cert ca.pem -revoke revoked.pem 2>/dev/null
  openssl ca -config ca.cnf -keyfile ca.key -cert ca.pem -gencrl -out ca.crl.pem 2>/dev/null
  openssl crl -in ca.crl.pem -outform DER -out ca.crl
)
bash "$sign" "$rev/revoked.chain" "$rev/revoked.key" "$out/revoked.exe"
bash "$sign" "$rev/current.chain" "$rev/current.key" "$out/current.exe"
bash "$sign" "$rev/offline.chain" "$rev/offline.key" "$out/offline.exe"
for authority in "$dist/../signing/ca.pem" "$out/other-publisher/ca.pem" "$rev/ca.pem"; do
  openssl x509 -in "$authority" -outform DER \
    -out "$out/trusted/$(basename "$(dirname "$authority")").der"
done

# One byte in the middle of the program's bulk: the file still looks signed, its hash no
# longer matches.
python3 - "$out/altered.exe" "$out/truncated.exe" <<'PY'
import os, sys
altered, truncated = sys.argv[1], sys.argv[2]
with open(altered, "r+b") as f:
    f.seek(os.path.getsize(altered) // 2)
    b = f.read(1)
    f.seek(-1, 1)
    f.write(bytes([b[0] ^ 0xFF]))
with open(truncated, "r+b") as f:
    f.truncate(os.path.getsize(truncated) - 64)
PY
