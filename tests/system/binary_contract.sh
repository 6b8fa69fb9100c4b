#!/usr/bin/env bash
# The plug-in needs only the language runtimes and what a card's process exports, exports just the
# names that its headers mark, and every shared header compiles on its own.
set -euo pipefail
export LC_ALL=C
plugin=$1 root=$2 compiler=$3

fail() { echo "$1" >&2; exit 1; }

needed=$(readelf -d "$plugin" | sed -n 's/.*NEEDED.*\[\(.*\)\]/\1/p' |
  grep -Ev '^(lib(c|m|stdc\+\+|gcc_s|asan|ubsan|tsan)\.so|ld-linux)' || true)
[[ -z $needed ]] || fail "the plug-in links more than the runtimes: $needed"

# card_exports.txt lists what the FIB process of a card exports: what platform/ declares, less the
# hooks that only the stand-in defines. A weak symbol is optional, and the runtimes bring their own:
# versioned ones, and under a sanitizer what its library defines, some C calls among them.
exports=$(sort -u "$(dirname "$0")/card_exports.txt")
undeclared=$(comm -23 <(echo "$exports") <(cat "$root"/platform/*.h | grep -ow '\w\+' | sort -u))
[[ -z $undeclared ]] || fail "listed as exported by a card, but not declared in platform/: $undeclared"
stand_in_hooks='platform_file_path|sysdb_library_path'
hooks=$(grep -xE "$stand_in_hooks" <<<"$exports" || true)
[[ -z $hooks ]] || fail "listed as exported by a card, but only the stand-in defines them: $hooks"
# A card may lack the system database's library, and only the stand-in has the hooks, so the engine
# must refer to all of these weakly.
optional="$stand_in_hooks|_sysdb_bind|_sysdb_unbind|sysdb_item_get|sysdb_datalist|_sysdb_register_notification"
strong=$(nm -D --undefined-only "$plugin" | awk '$1 == "U" {print $2}' | grep -xE "$optional" || true)
[[ -z $strong ]] || fail "required, but a card's process may lack them: $strong"
runtime_symbols=$(ldd "$plugin" | awk '{for (i = 1; i <= NF; ++i) if ($i ~ /^\//) print $i}' |
  xargs nm -D --defined-only | awk 'NF == 3 {sub(/@.*/, "", $3); print $3}' | sort -u)
required=$(nm -D --undefined-only "$plugin" |
  awk '$1 == "U" && $2 !~ /@(GLIBC|GLIBCXX|CXXABI|GCC)_/ {print $2}' | sort -u |
  comm -23 - <(echo "$runtime_symbols"))
unlisted=$(comm -23 <(echo "$required") <(echo "$exports"))
[[ -z $unlisted ]] || fail "required, but not exported by a card's process: $unlisted"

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
