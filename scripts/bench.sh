#!/usr/bin/env bash
# Builds the release variant and runs every benchmark, printing its figures.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/deps.sh
scripts/build.sh release
for b in build/release/bench/bench_*; do
    [ -x "$b" ] || continue
    echo "=== $(basename "$b") ==="
    "$b"
done
