#!/usr/bin/env bash
# Installs what is missing, then builds and runs every test: the plain build,
# the AddressSanitizer+UndefinedBehaviorSanitizer build (every test) and the
# ThreadSanitizer build (the tests labelled tsan).
#   scripts/test.sh            everything
#   scripts/test.sh -L transport   one group (ctest label), in every variant
# A variant that runs no test fails the run; only the ThreadSanitizer build,
# which holds the tsan tests alone, may have none of a group asked for, and
# then says so and is skipped.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/deps.sh

# The number of tests the selection holds in a build folder.
count_tests() {
    local folder=$1
    shift
    (cd "$folder" && ctest -N "$@") | sed -n 's/^Total Tests: //p'
}

status=0
for variant in release asan tsan; do
    echo "=== $variant ==="
    scripts/build.sh "$variant"
    label_args=("$@")
    if [ "$variant" = tsan ] && [ $# -eq 0 ]; then label_args=(-L tsan); fi
    if [ "$variant" = tsan ] && [ $# -gt 0 ] &&
        [ "$(count_tests "build/$variant" "${label_args[@]}")" = 0 ]; then
        echo "No test of this selection is built with ThreadSanitizer: tsan skipped."
        continue
    fi
    (cd "build/$variant" && ctest --no-tests=error --output-on-failure -j "$(nproc)" "${label_args[@]}") ||
        status=1
done
exit $status
