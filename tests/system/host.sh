#!/usr/bin/env bash
# The host's command line: a cold and a warm run over one directory, and its refusals.
set -euo pipefail
host=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT

# expect STATUS TEXT ARGUMENT...
expect() {
  local wanted=$1 text=$2 status=0
  shift 2
  "$host" "$@" >"$dir/output" 2>&1 || status=$?
  [[ $status == "$wanted" ]] && grep -q -- "$text" "$dir/output" && return
  cat "$dir/output"
  echo "fib_hal_host $*: expected status $wanted and '$text', got status $status" >&2
  exit 1
}

expect 0 'Cold start' --state "$dir/card"
# The engine prints an ECD LDI show's closing line itself, ahead of the text in the show's buffer.
ecd=$(grep -n -m1 'ECD LDI platform context data' "$dir/output" | cut -d: -f1)
end=$(grep -n -m1 'End of platform context data' "$dir/output" | cut -d: -f1)
if ! ((${ecd:-0} && ${end:-0} > ecd)); then
  echo "fib_hal_host: the ECD LDI show's closing line is not after the show" >&2
  exit 1
fi
expect 0 'Warm restart' --state "$dir/card"
expect 0 'Usage:' --help
expect 2 'unknown option' --bogus
expect 2 'needs a value' --state
expect 1 'cannot use' --state "$dir/card/card.state/below"
