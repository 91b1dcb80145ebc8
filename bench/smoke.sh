#!/usr/bin/env bash
# Runs each benchmark once at a tiny scale, so that none can break unseen: nothing is timed, each
# only has to complete and print its table. Needs a full build (scripts/build).
#   bench/smoke.sh       Environment: KV_BUILD_DIR (the build folder, default build)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/.." && pwd)
build=${KV_BUILD_DIR:-$repo/build}

# expect <benchmark> <its output> <pattern>…: every pattern must match a line of the output.
expect() {
  local name=$1 output=$2
  shift 2
  for pattern in "$@"; do
    if ! grep -qE -- "$pattern" <<<"$output"; then
      printf '%s: no line matches "%s" in its output:\n%s\n' "$name" "$pattern" "$output" >&2
      exit 1
    fi
  done
  echo "benchmark smoke run: $name printed its table"
}

figure='[0-9]+\.[0-9]+s'
output=$(KV_BENCH_BUILD="$build" "$here/run_prepare.sh" 0.001 1)
expect run_prepare.sh "$output" "^game folder: [0-9]+ files" "^cold \(empty folder\) +$figure +$figure" \
  "^warm \(all present\) +$figure +$figure" "^peak memory"

ms='[0-9]+ ms'
output=$(KV_BUILD_DIR="$build" "$here/run_startup.sh" 1)
expect run_startup.sh "$output" "^launcher +$ms +$ms +$ms +$ms +$ms +main view" \
  "^bare +$ms +$ms +$ms +— +$ms" "^ratio to the bare window.s paint: launcher.s play bar [0-9.]+, launcher.s largest paint [0-9.]+$"

output=$(KV_LAUNCHER="$build/tests/e2e/kelvaron-launcher-e2e" KV_BENCH_SECONDS=1 node "$here/at_rest.mjs" heli)
expect at_rest.mjs "$output" '^\| calm \| [0-9.]+ % \|' '^\| scene heli \| [0-9.]+ % \|'

pictures=$(mktemp -d)
trap 'rm -rf "$pictures"' EXIT
output=$(KV_LAUNCHER="$build/tests/e2e/kelvaron-launcher-e2e" node "$here/view_pictures.mjs" "$pictures/taken" calm &&
  node "$here/view_pictures.mjs" --compare "$pictures/taken" "$pictures/taken" "$pictures/sheets")
expect view_pictures.mjs "$output" '^calm: taken$' '^calm-1160x720\.png: largest difference 0, 0\.000 %' \
  '^calm-980x620\.png: largest difference 0, 0\.000 %'

output=$(KV_LAUNCHER="$build/tests/e2e/kelvaron-launcher-e2e" node "$here/picture_reply.mjs" 1 1)
expect picture_reply.mjs "$output" "^\| 1 \| $ms \| $ms \| [0-9.]+ \| $ms \| [0-9]+ MiB \| [0-9]+ MiB \| [0-9]+ MiB \|$" \
  "^median ratio to the page.s own round trip: [0-9.]+"
