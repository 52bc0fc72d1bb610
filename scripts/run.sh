#!/usr/bin/env bash
# Installs what is missing, builds the release variant (the libraries, the
# program and the simulated register korvela-sim) and starts the program.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/deps.sh
scripts/build.sh release -DZT_BUILD_TESTS=OFF -DZT_BUILD_BENCH=OFF
program=build/release/utility/KorvelaUtility
if [ -x "$program" ]; then
    exec "$program" "$@"
fi
echo "The libraries are built in build/release; the program KorvelaUtility is not built yet."
