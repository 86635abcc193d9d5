#!/usr/bin/env bash
# Installs the Debian packages the builds and tests need; does nothing when all are there.
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config            # native build
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  nlohmann-json3-dev libcurl4-openssl-dev
  clang libclang-rt-14-dev                    # fuzz targets (libFuzzer)
  g++-mingw-w64-x86-64-posix                  # windows build
  wine wine64 xvfb xauth                      # running the windows programs
  openssl ca-certificates python3 chromium    # test servers, certificates, pages
  nsis osslsigncode                           # the installer and its signatures
  fonts-noto-color-emoji fonts-symbola        # the icons of the pages, as Windows draws them
)

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
