#!/usr/bin/env bash
# The plug-in needs only the language runtimes, exports just the names that its headers mark, and
# every shared header compiles on its own.
set -euo pipefail
plugin=$1 root=$2 compiler=$3

fail() { echo "$1" >&2; exit 1; }

needed=$(readelf -d "$plugin" | sed -n 's/.*NEEDED.*\[\(.*\)\]/\1/p' |
  grep -Ev '^(lib(c|m|stdc\+\+|gcc_s|asan|ubsan|tsan)\.so|ld-linux)' || true)
[[ -z $needed ]] || fail "the plug-in links more than the runtimes: $needed"

marked=$(cat "$root"/include/*.h | tr '\n' ' ' | grep -o 'KORD_EXPORT[^;(]*' | grep -o '\w\+' | sort -u)
unmarked=$(nm -D --defined-only "$plugin" | awk '$3 !~ /^__odr_asan/ {print $3}' | sort -u |
  comm -23 - <(echo "$marked"))
[[ -z $unmarked ]] || fail "exported, but not part of the contract: $unmarked"

declared=$(cat "$root"/include/*.h | tr '\n' ' ' | grep -oP 'KORD_EXPORT [^;(\[]*\b\K\w+(?=[;(\[])' |
  grep -vx extern | sort -u)
undefined=$(nm -D --defined-only "$plugin" | awk '{print $3}' | sort -u | comm -13 - <(echo "$declared"))
[[ -z $undefined ]] || fail "part of the contract, but not exported: $undefined"

compile() {
  printf '%s\0' "$root/$1"/*.h | xargs -0 -P 4 -I{} "$compiler" -std=c++20 -fsyntax-only \
    -I"$root/platform" -I"$root/$1" -include {} -x c++ /dev/null
}
compile platform
compile include
