#!/usr/bin/env bash
# Installs the build into a fresh prefix and uses it as an outsider would:
# a C program built through pkg-config, a CMake project through
# find_package(Korvela), and the installed program's own libraries.
#   check_install.sh <build dir> <C compiler> <bin dir> <lib dir> "<extra C flags>"
set -euo pipefail

build=$1 cc=$2 bindir=$3 libdir=$4 cflags=$5
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
unset LD_LIBRARY_PATH

fail() { echo "FAIL: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$prefix" >/dev/null

echo "--- pkg-config"
export PKG_CONFIG_PATH=$prefix/$libdir/pkgconfig
for lib in ztutils ztip ztkorvela; do
    pkg-config --exists --print-errors "$lib" || fail "no $lib.pc"
    [ "$(pkg-config --modversion "$lib")" != "" ] || fail "$lib.pc has no version"
done
pc_flags=$(pkg-config --cflags --libs ztkorvela ztip ztutils)
case "$pc_flags" in *_BUILD*) fail "pkg-config passes on an export switch: $pc_flags" ;; esac
[ "$(pkg-config --variable=libdir ztkorvela)" -ef "$prefix/$libdir" ] || fail "libdir of ztkorvela.pc"
# shellcheck disable=SC2086
"$cc" -std=c11 -Wall -Wextra -Werror $cflags "$here/consumer/consumer.c" -o "$work/pc_consumer" \
    $pc_flags -Wl,-rpath,"$prefix/$libdir"
"$work/pc_consumer"

echo "--- find_package(Korvela)"
cmake -S "$here/consumer" -B "$work/cmake_consumer" -DCMAKE_PREFIX_PATH="$prefix" \
    -DCMAKE_C_COMPILER="$cc" -DCMAKE_C_FLAGS="$cflags" -DCMAKE_EXE_LINKER_FLAGS="$cflags" >/dev/null
cmake --build "$work/cmake_consumer" >/dev/null
"$work/cmake_consumer/consumer"

echo "--- the installed program's libraries"
for lib in ztutils ztip ztkorvela; do
    [ -e "$prefix/$libdir/lib$lib.so.1" ] || fail "lib$lib.so.1 not installed"
done
check_resolves() { # <binary>: every library found, ours from the prefix
    local out
    out=$(ldd "$1") || fail "ldd $1"
    echo "$out" | grep -q "not found" && fail "$1: $(echo "$out" | grep "not found")"
    local name path
    while read -r name _ path _; do
        [ "$(dirname "$path")" -ef "$prefix/$libdir" ] || fail "$1 takes $name from $path"
    done < <(echo "$out" | grep -E "libzt(utils|ip|korvela)\.so")
}
check_resolves "$prefix/$libdir/libztkorvela.so.1"
program=$prefix/$bindir/KorvelaUtility
if [ -e "$program" ]; then
    runpath=$(readelf -d "$program" | sed -n 's/.*(RUNPATH).*\[\(.*\)\]/\1/p')
    rel=$(realpath -m --relative-to="/$bindir" "/$libdir")
    [ "$runpath" = "\$ORIGIN/$rel" ] || fail "RUNPATH of the program is '$runpath', not '\$ORIGIN/$rel'"
    check_resolves "$program"
    echo "$(ldd "$program" | grep -c libzt) of our libraries resolved from the prefix"
fi
echo "install OK"
