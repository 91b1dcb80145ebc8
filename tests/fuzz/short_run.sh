#!/bin/sh
# One short fuzz run: short_run.sh FUZZER WORK_FOLDER RUNS SEED_FOLDER...
# libFuzzer adds new inputs to its first corpus folder, here WORK_FOLDER/new, so the checked-in
# seeds never change; a finding is written to WORK_FOLDER/findings/.
set -eu
fuzzer=$1 work=$2 runs=$3
shift 3
rm -rf "$work"
mkdir -p "$work/new" "$work/findings"
exec "$fuzzer" -seed=1 -runs="$runs" -timeout=30 -rss_limit_mb=2048 -print_final_stats=1 \
  -artifact_prefix="$work/findings/" "$work/new" "$@"
