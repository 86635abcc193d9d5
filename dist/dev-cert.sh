#!/usr/bin/env bash
# dev-cert.sh <dir> [publisher] [authority]: a development code-signing certificate for
# builds without the release one: a test authority (ca.pem) and a signing certificate issued
# by it (chain.pem, key.pem). Windows trusts neither; the tests trust the authority
# explicitly. Made once per directory. The tests make a second publisher's the same way.
set -euo pipefail
dir=$1
publisher=${2:-Orvane Connect (desenvolvimento)}
authority=${3:-Orvane Development CA}
[ -f "$dir/chain.pem" ] && exit 0
mkdir -p "$dir"
cd "$dir"
cat >ca.ext <<'END'
basicConstraints=critical,CA:TRUE
keyUsage=critical,keyCertSign,cRLSign
subjectKeyIdentifier=hash
END
cat >leaf.ext <<'END'
basicConstraints=critical,CA:FALSE
keyUsage=critical,digitalSignature
extendedKeyUsage=codeSigning
subjectKeyIdentifier=hash
authorityKeyIdentifier=keyid
END
openssl req -new -newkey rsa:2048 -nodes -keyout ca.key -subj "/CN=$authority" \
  -out ca.csr 2>/dev/null
openssl x509 -req -in ca.csr -signkey ca.key -days 3650 -sha256 -extfile ca.ext -out ca.pem 2>/dev/null
openssl req -new -newkey rsa:2048 -nodes -keyout key.pem \
  -subj "/C=BR/CN=$publisher" -out leaf.csr 2>/dev/null
openssl x509 -req -in leaf.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 1825 -sha256 \
  -extfile leaf.ext -out leaf.pem 2>/dev/null
cat leaf.pem ca.pem >chain.pem
rm -f ca.csr leaf.csr ca.ext leaf.ext
