#!/usr/bin/env bash
# make_signed_installers.sh <fake installer.exe> <dist dir> <out dir>: the installers the
# update tests verify, signed at build time with osslsigncode:
#   maker.exe      signed by the program's own publisher (the build's signing certificate)
#   other.exe      signed by another publisher, with a certificate from another authority
#   unsigned.exe   no signature
#   altered.exe    signed by the maker, then one byte of its code changed
#   truncated.exe  signed by the maker, its signature then cut short
set -euo pipefail
installer=$1 dist=$2 out=$3
here=$(cd "$(dirname "$0")" && pwd)
sign=$here/../../dist/sign.sh
mkdir -p "$out"
bash "$here/../../dist/dev-cert.sh" "$out/other-publisher" "Outra Empresa Ltda" "Outra Autoridade"
cp "$installer" "$out/unsigned.exe"
for name in maker altered truncated; do cp "$installer" "$out/$name.exe"; done
cp "$installer" "$out/other.exe"
for name in maker altered truncated; do
  bash "$sign" "$dist/../signing/chain.pem" "$dist/../signing/key.pem" "$out/$name.exe"
done
bash "$sign" "$out/other-publisher/chain.pem" "$out/other-publisher/key.pem" "$out/other.exe"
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
