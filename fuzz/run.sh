#!/usr/bin/env bash
# Runs each fuzz target for a bounded time on a copy of its seed corpus
# (the seeds in the repository stay as they are). Fails when a target finds
# a crash, a leak, a timeout, an out-of-memory or a failed check; the input
# that did it is then kept in the work directory it prints.
#   fuzz/run.sh <build dir> <seconds per target>
set -euo pipefail

if [ $# -ne 2 ]; then
  echo "usage: $0 <build dir> <seconds per target>" >&2
  exit 2
fi
build=$(cd "$1" && pwd)
seconds=$2
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/tarnvel-fuzz.XXXXXX")
echo "fuzz work directory: $work"

status=0
run_target() {
  local target=$1 max_len=$2
  local corpus="$work/$target/corpus" artifacts="$work/$target/"
  mkdir -p "$corpus"
  cp "$here/corpus/$target/"* "$corpus/"
  # The regressions are seeds too: the run starts from each past finding.
  if compgen -G "$here/regressions/$target/*" >/dev/null; then
    cp "$here/regressions/$target/"* "$corpus/"
  fi
  echo "== $target: ${seconds}s"
  # Scratch files of the targets stay inside the work directory.
  if ! TMPDIR="$work/$target" "$build/fuzz/fuzz_$target" -max_total_time="$seconds" -max_len="$max_len" \
      -rss_limit_mb=1024 -timeout=10 -print_final_stats=1 \
      -artifact_prefix="$artifacts" "$corpus" >"$work/$target.log" 2>&1; then
    echo "== $target FAILED; the end of its log:"
    tail -n 60 "$work/$target.log"
    ls "$artifacts" | grep -E '^(crash|leak|timeout|oom|slow-unit)-' || true
    status=1
  else
    grep -E '^(#[0-9]+.*DONE|stat::number_of_executed_units)' "$work/$target.log" | tail -n 2 || true
    echo "== $target passed"
  fi
}

run_target delimited_import 8192
run_target table_open 4096
if [ $status -eq 0 ]; then
  rm -rf "$work"
else
  echo "fuzz findings kept in $work"
fi
exit $status
