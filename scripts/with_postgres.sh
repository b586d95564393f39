#!/usr/bin/env bash
# Runs a command beside a PostgreSQL server of its own: a new cluster in a
# temporary folder, listening on a free loopback port only, with a password
# login; the command sees its address in VELTRANE_TEST_POSTGRES_URL. The
# server is stopped and its folder removed afterwards, also when the command
# fails or is interrupted; the command's exit status is the script's.
#   usage: scripts/with_postgres.sh COMMAND [ARG...]
set -euo pipefail
if [[ $# -eq 0 ]]; then
  echo "usage: scripts/with_postgres.sh COMMAND [ARG...]" >&2
  exit 2
fi
bin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)
if [[ -z $bin || ! -x $bin/initdb ]]; then
  echo "with_postgres: no PostgreSQL server (apt-get install postgresql)" >&2
  exit 1
fi
# initdb and the server refuse to run as root: they run as the postgres
# system user then, in a folder it owns.
as_server=()
if [[ $(id -u) -eq 0 ]]; then
  as_server=(runuser -u postgres --)
fi
dir=$(mktemp -d "${TMPDIR:-/tmp}/veltrane-pg.XXXXXX")
chmod 755 "$dir"
mkdir "$dir/data" "$dir/run"
if [[ ${#as_server[@]} -gt 0 ]]; then
  chown postgres: "$dir/data" "$dir/run"
fi
started=0
cleanup() {
  if [[ $started -eq 1 ]]; then
    "${as_server[@]}" "$bin/pg_ctl" -D "$dir/data" -m immediate -w stop >/dev/null 2>&1 || true
  fi
  rm -rf "$dir"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

password="veltrane-$RANDOM$RANDOM"
printf '%s\n' "$password" >"$dir/password"
chmod 644 "$dir/password"
"${as_server[@]}" "$bin/initdb" -D "$dir/data" -U veltrane --pwfile="$dir/password" -A scram-sha-256 \
  -E UTF8 --locale=C.UTF-8 --no-sync >"$dir/initdb.log" 2>&1 || { cat "$dir/initdb.log" >&2; exit 1; }
rm -f "$dir/password"

# A free port: the first of a few random ones the server can listen on.
for attempt in 1 2 3 4 5 6 7 8; do
  port=$((20000 + RANDOM % 30000))
  if "${as_server[@]}" "$bin/pg_ctl" -D "$dir/data" -w -t 30 -l "$dir/run/server.log" \
      -o "-p $port -k $dir/run -c listen_addresses=127.0.0.1 -c fsync=off -c max_connections=40" \
      start >/dev/null 2>&1; then
    started=1
    break
  fi
done
if [[ $started -ne 1 ]]; then
  echo "with_postgres: the server did not start:" >&2
  tail -n 20 "$dir/run/server.log" >&2 || true
  exit 1
fi
export VELTRANE_TEST_POSTGRES_URL="postgresql://veltrane:$password@127.0.0.1:$port/postgres"
status=0
"$@" || status=$?
exit $status
