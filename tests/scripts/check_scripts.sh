#!/usr/bin/env bash
# Runs the project's own build.sh, run.sh and test.sh, unchanged, over a
# stand-in project in a scratch folder, in the orders a developer uses them:
# the tests must run whatever ran before, and a run that tests nothing must
# fail.  Only the package installer is replaced (packages are not checked here).
#   check_scripts.sh <project source dir>
set -euo pipefail

source=$1
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

mkdir "$work/scripts"
cp "$source"/scripts/{build,run,test}.sh "$work/scripts/"
printf '#!/bin/sh\nexit 0\n' >"$work/scripts/deps.sh"
chmod +x "$work"/scripts/*.sh
cp "$here/stand_in/CMakeLists.txt" "$work/"
cd "$work"

fail() { echo "FAIL: $*" >&2; exit 1; }
forget_runs() { rm -f build/*/ran_*; }
ran() { [ -e "build/$1/ran_$2" ]; } # <variant> <test>
expect_every_variant_ran() {
    for v in release asan; do
        ran "$v" fifo_case || fail "$1: the $v build ran no fifo test"
    done
    ran tsan transport_case || fail "$1: the tsan build ran no tsan test"
}

echo "--- run.sh, then test.sh"
scripts/run.sh >/dev/null
scripts/test.sh >log 2>&1 || { cat log; fail "test.sh after run.sh"; }
expect_every_variant_ran "test.sh after run.sh"

echo "--- test.sh, then run.sh, then test.sh"
forget_runs
scripts/test.sh >log 2>&1 || { cat log; fail "test.sh"; }
scripts/run.sh >/dev/null || fail "run.sh after test.sh"
forget_runs
scripts/test.sh >log 2>&1 || { cat log; fail "test.sh after run.sh after test.sh"; }
expect_every_variant_ran "the second test.sh"

echo "--- a group the ThreadSanitizer build does not hold"
forget_runs
scripts/test.sh -L fifo >log 2>&1 || { cat log; fail "test.sh -L fifo"; }
grep -q "tsan skipped" log || { cat log; fail "the skipped tsan build says nothing"; }
ran release fifo_case && ran asan fifo_case || fail "test.sh -L fifo ran no fifo test"

echo "--- a plain build without tests"
scripts/run.sh >/dev/null
if STAND_IN_NO_TESTS=1 scripts/test.sh >log 2>&1; then
    cat log
    fail "test.sh passed while the release build ran no test"
fi

echo "--- a group no build holds"
if scripts/test.sh -L no_such_label >log 2>&1; then
    cat log
    fail "test.sh -L no_such_label passed"
fi
echo "scripts OK"
