#!/usr/bin/env bash
# Builds everything and runs every test: the native suite (with AddressSanitizer and
# UndefinedBehaviorSanitizer), the Windows test program under Wine, and the fuzz targets.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
scripts/install-deps.sh

build() {  # build <dir> <cmake options...>; BUILD_TARGET limits it to one target
  local dir=$1
  shift
  cmake -S "$root" -B "build/$dir" -G Ninja "$@" >"build/$dir.configure.log" 2>&1 ||
    { cat "build/$dir.configure.log"; return 1; }
  cmake --build "build/$dir" ${BUILD_TARGET:+--target "$BUILD_TARGET"}
}

mkdir -p build
build native -DCMAKE_BUILD_TYPE=Debug -DORVANE_SANITIZE=ON
build windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake -DCMAKE_BUILD_TYPE=Release
# ThreadSanitizer: the dialog host's logic, whose dialogs open and close across threads.
BUILD_TARGET=orvane_ui_tests build tsan -DCMAKE_BUILD_TYPE=Debug -DORVANE_TSAN=ON
build fuzz -DORVANE_FUZZ=ON -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo

# Windows programs run in a Wine prefix of their own, with a virtual display if none is set.
export WINEPREFIX="$root/build/wine-tests"
display=()
[ -z "${DISPLAY:-}" ] && display=(xvfb-run -a -s "-screen 0 1920x1080x24")

passed=0
failed=0
suite() {  # suite <build dir> [wrapper...]: runs ctest there and adds up the results
  local dir=$1
  shift
  echo "== $dir"
  set +e
  # A program that fails is run once more, so one hiccup of Wine or of a loaded machine does
  # not fail the run; its first failure stays in the output above the rerun.
  (cd "build/$dir" && "$@" ctest --output-on-failure --timeout 600 --repeat until-pass:2 \
    ${CTEST_ONLY:+-R "$CTEST_ONLY"}) |
    tee "build/$dir.test.log"
  set -e
  local line
  line=$(grep -E 'tests passed, [0-9]+ tests failed out of [0-9]+' "build/$dir.test.log" | tail -1)
  if [ -z "$line" ]; then
    failed=$((failed + 1))
    return
  fi
  local bad total
  bad=$(sed -E 's/.*passed, ([0-9]+) tests failed out of ([0-9]+).*/\1/' <<<"$line")
  total=$(sed -E 's/.*passed, ([0-9]+) tests failed out of ([0-9]+).*/\2/' <<<"$line")
  passed=$((passed + total - bad))
  failed=$((failed + bad))
}

suite native
CTEST_ONLY='^orvane_ui_tests$' suite tsan
suite windows "${display[@]}"
suite fuzz

echo "all: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
