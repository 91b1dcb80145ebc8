#!/usr/bin/env bash
# Start-up of the launcher against a bare web view window; see README.md.
#   bench/run_startup.sh [runs]      median of `runs` starts each (default 5)
# Environment: KV_BUILD_DIR (build folder, default build).
set -euo pipefail
runs=${1:-5}
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/.." && pwd)
build=${KV_BUILD_DIR:-$repo/build}
[[ -f "$build/build.ninja" ]] || { echo "no build in $build: run scripts/build first" >&2; exit 1; }
command -v Xvfb >/dev/null || { echo "Xvfb is missing: run scripts/setup" >&2; exit 1; }
# The launcher built with every outside address on loopback (nothing listens there, so the
# start-up's update check fails at once instead of waiting on a network).
ninja -C "$build" kelvaron-launcher-e2e startup_bare >/dev/null
node "$here/startup.mjs" "$build/tests/e2e/kelvaron-launcher-e2e" "$build/bench/startup_bare" "$runs"
