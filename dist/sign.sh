#!/usr/bin/env bash
# sign.sh <certificate chain.pem> <key.pem> <file>: Authenticode-signs <file> in place with
# SHA-256. The chain holds the signing certificate first, then its issuers. A key with a
# passphrase reads it from ORVANE_SIGN_KEY_PASS; ORVANE_TIMESTAMP_URL names an RFC 3161
# timestamp server, so the signature outlives the certificate.
set -euo pipefail
chain=$1 key=$2 file=$3
options=(-certs "$chain" -key "$key" -h sha256 -n "Orvane Connect")
[ -n "${ORVANE_SIGN_KEY_PASS:-}" ] && options+=(-pass "$ORVANE_SIGN_KEY_PASS")
[ -n "${ORVANE_TIMESTAMP_URL:-}" ] && options+=(-ts "$ORVANE_TIMESTAMP_URL")
signed="$file.signing"
rm -f "$signed"
osslsigncode sign "${options[@]}" -in "$file" -out "$signed" >/dev/null
mv -f "$signed" "$file"
