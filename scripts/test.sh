#!/usr/bin/env bash
# Installs what is missing, then builds and runs every test: the plain build,
# the AddressSanitizer+UndefinedBehaviorSanitizer build (every test) and the
# ThreadSanitizer build (the tests labelled tsan).
#   scripts/test.sh            everything
#   scripts/test.sh -L transport   one group (ctest label), in every variant
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/deps.sh

status=0
for variant in release asan tsan; do
    echo "=== $variant ==="
    scripts/build.sh "$variant"
    label_args=("$@")
    if [ "$variant" = tsan ] && [ $# -eq 0 ]; then label_args=(-L tsan); fi
    (cd "build/$variant" && ctest --output-on-failure -j "$(nproc)" "${label_args[@]}") || status=1
done
exit $status
