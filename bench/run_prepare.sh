#!/usr/bin/env bash
# Version preparation against nginx on loopback, cold and warm, side by side with curl and sha1sum.
#   bench/run_prepare.sh [scale]     scale 1 is about 3,900 objects and 0.8 GB; default 0.05
# Environment: KV_BENCH_BUILD (build folder, default build-bench), KV_BENCH_KEEP=1 keeps the work folder.
set -euo pipefail
scale=${1:-0.05}
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/.." && pwd)
build=${KV_BENCH_BUILD:-$repo/build-bench}

command -v nginx >/dev/null || { echo "nginx is missing: run scripts/setup" >&2; exit 1; }
cmake -S "$repo" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKV_BUILD_TESTS=OFF -DKV_BUILD_SHELL=OFF >/dev/null
ninja -C "$build" -j2 prepare_bench >/dev/null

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
python3 "$here/make_version.py" --out "$work/www" --lists "$work" --base "$base" --scale "$scale"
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

cold=$("$build/bench/prepare_bench" "$work/game" "$base" neoforge-bench)
mkdir "$work/curl"
t0=$(now)
(cd "$work/curl" && curl -sS --no-progress-meter --fail --parallel --parallel-max 8 --create-dirs -K "$work/curl.cfg")
curl_s=$(elapsed "$t0" "$(now)")

warm=$("$build/bench/prepare_bench" "$work/game" "$base" neoforge-bench)
t0=$(now)
(cd "$work/game" && xargs -a "$work/files.txt" -d '\n' sha1sum >/dev/null)
sha_s=$(elapsed "$t0" "$(now)")

cold_s=$(field seconds "$cold"); warm_s=$(field seconds "$warm")
python3 - "$cold_s" "$curl_s" "$warm_s" "$sha_s" "$(field maxrss_kb "$cold")" "$(field maxrss_kb "$warm")" "$(du -sb "$work/game" | cut -f1)" <<'PY'
import sys
cold, curl, warm, sha, rss_cold, rss_warm, size = sys.argv[1:]
cold, curl, warm, sha = map(float, (cold, curl, warm, sha))
print(f"game folder: {int(size) / 1e6:.1f} MB")
print(f"{'':24}{'prepare_version':>16}{'reference':>12}{'ratio':>8}")
print(f"{'cold (empty folder)':24}{cold:>15.3f}s{curl:>11.3f}s{cold / curl:>8.2f}   reference: curl --parallel --parallel-max 8")
print(f"{'warm (all present)':24}{warm:>15.3f}s{sha:>11.3f}s{warm / sha:>8.2f}   reference: sha1sum over the same files")
print(f"peak memory (maxrss): cold {int(rss_cold) / 1024:.1f} MiB, warm {int(rss_warm) / 1024:.1f} MiB")
PY
