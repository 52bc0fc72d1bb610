#!/usr/bin/env bash
# Configures and builds one variant into build/<variant>.
#   scripts/build.sh [release|asan|tsan] [extra cmake arguments...]
set -euo pipefail
cd "$(dirname "$0")/.."

variant=${1:-release}
shift || true
# Every option a variant depends on is given each time: the cache keeps what
# an earlier call set (run.sh builds without tests), and a test run after it
# must build and run the tests.  Extra arguments come last and win.
case "$variant" in
    release) args=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DZT_SANITIZE= -DZT_BUILD_BENCH=ON) ;;
    asan)    args=(-DCMAKE_BUILD_TYPE=Debug -DZT_SANITIZE=address -DZT_BUILD_BENCH=OFF) ;;
    tsan)    args=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DZT_SANITIZE=thread -DZT_BUILD_BENCH=OFF) ;;
    *) echo "unknown variant: $variant" >&2; exit 2 ;;
esac
args+=(-DZT_BUILD_UTILITY=ON -DZT_BUILD_TESTS=ON)

cmake -S . -B "build/$variant" "${args[@]}" "$@" >/dev/null
cmake --build "build/$variant" -j "$(nproc)"
