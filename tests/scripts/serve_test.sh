#!/usr/bin/env bash
# The page's server (platform/web/serve.py) serves regular files of its folder only: never
# through a symbolic link (to a file or folder, inside the folder or out), never a FIFO (which
# would hold a request open), no folder listings; a path holding a NUL is a bad request, and
# the server goes on serving after each refusal.
# Usage: serve_test.sh SERVE_PY
set -euo pipefail
serve_py=$1
tmp=$(mktemp -d)
server=
trap '[ -z "$server" ] || kill "$server" 2>/dev/null || true; rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

www=$tmp/www
mkdir -p "$www/sub" "$www/empty"
echo page >"$www/index.html"
echo script >"$www/sub/a.js"
echo secret >"$tmp/outside.txt"
ln -s "$tmp/outside.txt" "$www/out.txt"
ln -s "$tmp" "$www/up"
ln -s index.html "$www/inner.html"
ln -s sub "$www/linked"
mkfifo "$www/pipe"

python3 "$serve_py" "$www" >"$tmp/said" 2>&1 &
server=$!
# The address, once the server says it.
for _ in $(seq 1 500); do
  grep -q '^run: ' "$tmp/said" && break
  kill -0 "$server" 2>/dev/null || fail "the server ended: $(cat "$tmp/said")"
  sleep 0.02
done
port=$(sed -n 's|^run: the editor is at http://127.0.0.1:\([0-9]*\)/.*|\1|p' "$tmp/said")
[ -n "$port" ] || fail "no address: $(cat "$tmp/said")"

# status PATH: the status and body of a GET of PATH, on one line.
status() {
  python3 - "$port" "$1" <<'PY'
import http.client, sys
c = http.client.HTTPConnection("127.0.0.1", int(sys.argv[1]), timeout=10)
c.request("GET", sys.argv[2])
r = c.getresponse()
body = r.read()
print(r.status, body.decode().strip() if r.status in (200, 301) else "")
PY
}
expect() {
  local got
  got=$(status "$1")
  [ "$got" = "$2" ] || fail "GET $1 gave '$got', expected '$2'"
}

expect / "200 page"
expect /index.html "200 page"
expect "/sub/a.js?v=2" "200 script"
expect /sub "301 "
for refused in /out.txt /up/outside.txt /inner.html /linked/a.js /pipe /sub/ /empty/ /missing \
               /%2e%2e/outside.txt /..%2foutside.txt; do
  expect "$refused" "404 "
done
expect /a%00b "400 "
expect /index.html%00.js "400 "
expect / "200 page"
grep -q Traceback "$tmp/said" && fail "the server wrote a traceback: $(cat "$tmp/said")"
echo "ok"
