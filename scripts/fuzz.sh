#!/usr/bin/env bash
# Builds the fuzz targets with clang in build-fuzz/ and runs every target (or the
# ones named) for SECONDS each, several at once, from the seeds the build makes.
#   scripts/fuzz.sh SECONDS [TARGET...]
# Each target runs in a temporary folder of its own (its working folder, corpus,
# findings and TMPDIR all below it), under a 2048 MB RSS limit; afterwards
# nothing may have appeared in the run folder beside the targets' own folders.
# Fails on any finding (crash, sanitizer report, leak, timeout, out of memory)
# and prints a table of executions, coverage and findings per target.
# Environment: ZENT_FUZZ_JOBS targets at once (default: the number of CPUs);
# ZENT_FUZZ_CORPUS a folder whose <target>/ subfolders keep the corpora between
# runs (default: a copy of the seeds, dropped afterwards); ZENT_FUZZ_KEEP=1 keeps
# the run folder; ZENT_FUZZ_RUNS=N stops each target after N inputs from seed 1
# (SECONDS is then only an upper bound).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

seconds=${1:-}
if ! [[ "$seconds" =~ ^[0-9]+$ ]] || [ "$seconds" -lt 1 ]; then
  echo "usage: scripts/fuzz.sh SECONDS [TARGET...]" >&2
  exit 2
fi
shift

bash scripts/setup.sh

cc=""
for v in clang-14 clang; do
  if command -v "$v" >/dev/null && command -v "${v/clang/clang++}" >/dev/null; then cc=$v; break; fi
done
if [ -z "$cc" ]; then
  echo "fuzz: clang not found (scripts/setup.sh installs it)" >&2
  exit 1
fi

dir=build-fuzz
CC=$cc CXX=${cc/clang/clang++} cmake -S . -B "$dir" -G Ninja -DZENT_BUILD_FUZZERS=ON \
  -DZENT_BUILD_TESTS=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$dir" -j "$(nproc)" --target zent_fuzzers

bin="$root/$dir/fuzz"
seeds="$bin/seeds"
if [ $# -gt 0 ]; then
  targets=("$@")
else
  mapfile -t targets < <(cd "$bin" && ls fuzz_* | grep -v '^fuzz_make_seeds$' | sed 's/^fuzz_//' | sort)
fi
for t in "${targets[@]}"; do
  [ -x "$bin/fuzz_$t" ] || { echo "fuzz: no target $t" >&2; exit 2; }
done

dict_for() {
  case "$1" in
    xml_scanner | legacy_parts) echo "$root/fuzz/dict/xml.dict" ;;
    kav_* | note_unzip | note_stream_unzip | convert*) echo "$root/fuzz/dict/zip.dict" ;;
    *) echo "" ;;
  esac
}

run=$(mktemp -d "${TMPDIR:-/tmp}/zent-fuzz.XXXXXX")
[ "${ZENT_FUZZ_KEEP:-0}" = 1 ] || trap 'chmod -R u+rwx "$run" 2>/dev/null; rm -rf "$run"' EXIT

fuzz_one() {
  local t=$1 d="$run/$1"
  mkdir -p "$d/work" "$d/artifacts" "$d/tmp"
  local corpus="$d/corpus"
  if [ -n "${ZENT_FUZZ_CORPUS:-}" ]; then
    corpus="$ZENT_FUZZ_CORPUS/$t"
    mkdir -p "$corpus"
  else
    mkdir -p "$corpus"
  fi
  [ -d "$seeds/$t" ] && cp -n "$seeds/$t"/* "$corpus"/ 2>/dev/null || true
  local dict args=()
  dict=$(dict_for "$t")
  [ -n "$dict" ] && args+=("-dict=$dict")
  # A fixed number of runs from a fixed seed makes a run repeatable: CI's answer
  # then does not depend on how fast its machine is.
  [ -n "${ZENT_FUZZ_RUNS:-}" ] && args+=("-runs=$ZENT_FUZZ_RUNS" "-seed=1")
  local rc=0
  (cd "$d/work" && TMPDIR="$d/tmp" timeout -k 10 $((seconds + 300)) "$bin/fuzz_$t" \
    -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=60 -print_final_stats=1 \
    -artifact_prefix="$d/artifacts/" "${args[@]}" "$corpus" >"$d/log" 2>&1) || rc=$?
  echo "$rc" >"$d/rc"
}

jobs=${ZENT_FUZZ_JOBS:-$(nproc)}
echo "fuzz: ${#targets[@]} targets, ${seconds}s each, $jobs at a time (run folder $run)"
pids=()
for t in "${targets[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || true; done
  fuzz_one "$t" &
  pids+=($!)
done
for p in "${pids[@]}"; do wait "$p" || true; done

failed=0
printf '%-20s %12s %8s  %s\n' target executions coverage findings
for t in "${targets[@]}"; do
  d="$run/$t"
  rc=$(cat "$d/rc" 2>/dev/null || echo 1)
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$d/log" | tail -1)
  cov=$(grep -o 'cov: [0-9]*' "$d/log" | tail -1 | sed 's/cov: //')
  # Slow units are reported, not counted: a hang shows as a timeout.
  findings=$(ls -A "$d/artifacts" | grep -c -v '^slow-unit-' || true)
  slow=$(ls -A "$d/artifacts" | grep -c '^slow-unit-' || true)
  # Nothing but the target's own folders may be in its run folder, and its
  # working folder holds only what the target itself left there.
  stray=$(cd "$d" && ls -A | grep -v -x -e work -e artifacts -e tmp -e corpus -e log -e rc || true)
  note=""
  if [ "$rc" != 0 ] || [ "$findings" != 0 ]; then
    note="exit $rc"
    [ "$findings" = 0 ] && findings=1
  fi
  [ "$slow" != 0 ] && note="$note ($slow slow inputs)"
  if [ -n "$stray" ]; then
    note="$note; outside its folder: $(echo "$stray" | tr '\n' ' ')"
    findings=$((findings + 1))
  fi
  printf '%-20s %12s %8s  %s %s\n' "$t" "${execs:-?}" "${cov:-?}" "$findings" "$note"
  if [ "$findings" != 0 ]; then
    failed=1
    echo "---- $t: last lines of its log ($d/log)"
    grep -E 'ERROR|SUMMARY|runtime error|Test unit written|fuzz:' "$d/log" | head -20 || true
    tail -n 30 "$d/log"
    for a in "$d"/artifacts/[!s]*; do
      [ -f "$a" ] && mkdir -p "$root/$dir/findings" && cp "$a" "$root/$dir/findings/$t-$(basename "$a")"
    done
  fi
done
stray=$(cd "$run" && ls -A | grep -v -x -F "$(printf '%s\n' "${targets[@]}")" || true)
if [ -n "$stray" ]; then
  echo "fuzz: entries appeared in the run folder outside every target's own: $stray" >&2
  failed=1
fi
if [ "$failed" != 0 ]; then
  echo "fuzz: findings (inputs copied to $dir/findings/)" >&2
  exit 1
fi
echo "fuzz: no finding"
