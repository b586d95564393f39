#!/usr/bin/env bash
# The item bank's benchmark on SQLite and on a PostgreSQL server of its own
# (scripts/with_postgres.sh): the server's bank is made afresh each run, the
# SQLite one is kept in VELTRANE_BENCH_BANK (default
# /tmp/veltrane-bench-bank.sqlite).
#   usage: bench/bank_bench.sh [BUILD_DIR] [BENCHMARK_ARGS...]
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
shift || true
./scripts/build.sh "$build" -- bank_bench
exec ./scripts/with_postgres.sh bash -c \
  'VELTRANE_BENCH_POSTGRES_URL="$VELTRANE_TEST_POSTGRES_URL" exec "$0" "$@"' "$build/bank_bench" "$@"
