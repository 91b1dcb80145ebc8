#!/usr/bin/env bash
# Version preparation against nginx on loopback, cold and warm, side by side with curl and sha1sum.
#   bench/run_prepare.sh [scale] [runs]   scale 1 is about 3,900 objects and 0.8 GB (default 0.05);
#                                         each figure is the median of `runs` rounds (default 5)
# Environment: KV_BENCH_BUILD (build folder, default build-bench: a Release build made here; a
# folder that is already configured is used as it is), KV_BENCH_KEEP=1 keeps the work folder.
set -euo pipefail
scale=${1:-0.05}
runs=${2:-5}
[[ "$runs" =~ ^[1-9][0-9]*$ ]] || { echo "runs must be a positive whole number" >&2; exit 2; }
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/.." && pwd)
build=${KV_BENCH_BUILD:-$repo/build-bench}

command -v nginx >/dev/null || { echo "nginx is missing: run scripts/setup" >&2; exit 1; }
if [[ ! -f "$build/build.ninja" ]]; then
  cmake -S "$repo" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKV_BUILD_TESTS=OFF -DKV_BUILD_SHELL=OFF >/dev/null
fi
ninja -C "$build" -j2 prepare_bench >/dev/null
build_type=$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$build/CMakeCache.txt")
# The version offers every system's natives; the preparation fetches those of this build's system.
natives=$("$build/bench/prepare_bench" --natives-classifier)

work=$(mktemp -d /tmp/kv-bench-XXXXXX)
chmod 755 "$work"
nginx_pid=""
cleanup() {
  [[ -n "$nginx_pid" ]] && kill "$nginx_pid" 2>/dev/null && wait "$nginx_pid" 2>/dev/null || true
  [[ "${KV_BENCH_KEEP:-}" == 1 ]] && echo "work folder kept: $work" || rm -rf "$work"
}
trap cleanup EXIT

port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
base="http://127.0.0.1:$port"
echo "generating scale $scale ..."
python3 "$here/make_version.py" --out "$work/www" --lists "$work" --base "$base" --scale "$scale" --natives "$natives"
chmod -R a+rX "$work/www"

mkdir -p "$work/nginx/logs"
cat > "$work/nginx/nginx.conf" <<CONF
daemon off;
worker_processes 2;
pid $work/nginx/nginx.pid;
error_log $work/nginx/logs/error.log warn;
events { worker_connections 256; }
http {
  access_log off;
  sendfile on;
  tcp_nopush on;
  keepalive_requests 100000;
  client_body_temp_path $work/nginx/body;
  proxy_temp_path $work/nginx/proxy;
  fastcgi_temp_path $work/nginx/fastcgi;
  uwsgi_temp_path $work/nginx/uwsgi;
  scgi_temp_path $work/nginx/scgi;
  types { application/json json; }
  default_type application/octet-stream;
  server {
    listen 127.0.0.1:$port;
    root $work/www;
  }
}
CONF
nginx -p "$work/nginx" -c "$work/nginx/nginx.conf" -e "$work/nginx/logs/error.log" &
nginx_pid=$!
for _ in $(seq 50); do curl -sf -o /dev/null "$base/mc/game/version_manifest_v2.json" && break; sleep 0.1; done

now() { date +%s.%N; }
elapsed() { python3 -c "print(f'{$2 - $1:.3f}')"; }
field() { sed -n "s/.*$1=\([0-9.]*\).*/\1/p" <<<"$2"; }
# Runs a command and prints its wall time in seconds.
timed() { local t0; t0=$(now); "$@"; elapsed "$t0" "$(now)"; }
prepare() { "$build/bench/prepare_bench" "$work/game" "$base" neoforge-bench; }
fetch_with_curl() { (cd "$work/curl" && curl -sS --no-progress-meter --fail --parallel --parallel-max 8 --create-dirs -K "$work/curl.cfg"); }
sha1_sequential() { (cd "$work/game" && xargs -a "$work/files.txt" -d '\n' sha1sum >/dev/null); }
sha1_eight_way() { (cd "$work/game" && xargs -a "$work/files.txt" -d '\n' -P 8 -n 64 sha1sum >/dev/null); }

# One line per round: cold curl warm sha1_seq sha1_8 rss_cold rss_warm
results="$work/rounds.txt"
for round in $(seq "$runs"); do
  rm -rf "$work/game" "$work/curl"
  mkdir "$work/curl"
  cold=$(prepare)
  curl_s=$(timed fetch_with_curl)
  warm=$(prepare)
  seq_s=$(timed sha1_sequential)
  par_s=$(timed sha1_eight_way)
  echo "$(field seconds "$cold") $curl_s $(field seconds "$warm") $seq_s $par_s $(field maxrss_kb "$cold") $(field maxrss_kb "$warm")" >>"$results"
  echo "round $round of $runs: $(tail -1 "$results")" >&2
done

python3 - "$results" "$(du -sb "$work/game" | cut -f1)" "$(wc -l <"$work/files.txt")" "$(nproc)" "${build_type:-no}" <<'PY'
import os, statistics, sys
rounds = [list(map(float, line.split())) for line in open(sys.argv[1]) if line.strip()]
size, files, cores, build_type = int(sys.argv[2]), int(sys.argv[3]), sys.argv[4], sys.argv[5]
cold, curl, warm, seq, par, rss_cold, rss_warm = zip(*rounds)
med = statistics.median
def span(xs): return f"{min(xs):.3f}–{max(xs):.3f}"
print(f"game folder: {files} files, {size / 1e6:.1f} MB; {len(rounds)} round(s), medians (range); "
      f"{cores} cores, load average {os.getloadavg()[0]:.1f}; {build_type} build type")
print(f"{'':22}{'prepare_version':>16}{'reference':>12}{'ratio':>8}")
def row(name, mine, ref, what):
    print(f"{name:22}{med(mine):>15.3f}s{med(ref):>11.3f}s{med(mine) / med(ref):>8.2f}   {what}; "
          f"ranges {span(mine)} / {span(ref)}")
row("cold (empty folder)", cold, curl, "reference: curl --parallel --parallel-max 8")
row("warm (all present)", warm, par, "reference: sha1sum eight-way (xargs -P 8 -n 64)")
row("", warm, seq, "reference: sha1sum sequential")
print(f"peak memory (maxrss, highest of the rounds): cold {max(rss_cold) / 1024:.1f} MiB, warm {max(rss_warm) / 1024:.1f} MiB")
PY
