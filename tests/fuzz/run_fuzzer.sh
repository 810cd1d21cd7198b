#!/usr/bin/env bash
# run_fuzzer.sh BUILD_DIR FUZZER SECONDS [SEED_DIR...]: runs one libFuzzer
# target of a build made with -DVRELL_FUZZ=ON (BUILD_DIR/tests/FUZZER) for a
# bounded time, starting from the committed seeds, which are only read.
# Exits non-zero on any finding (crash, sanitizer report, leak, timeout,
# memory limit); the input that caused it is kept in
# BUILD_DIR/fuzz-findings/FUZZER. Extra libFuzzer flags can be given in
# FUZZ_FLAGS.
set -euo pipefail
if [[ $# -lt 3 ]]; then
  echo "usage: $0 BUILD_DIR FUZZER SECONDS [SEED_DIR...]" >&2
  exit 2
fi
build=$(cd "$1" && pwd)
name=$2
seconds=$3
shift 3
fuzzer="$build/tests/$name"
[[ -x "$fuzzer" ]] || { echo "run_fuzzer.sh: $fuzzer not built (cmake -DVRELL_FUZZ=ON, target $name)" >&2; exit 2; }

findings="$build/fuzz-findings/$name"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$findings" "$work/corpus"
rm -f "$findings"/*

# New inputs go to a scratch corpus; the committed seeds are only read. The
# fuzzer's progress goes to a log, shown in full only when something is found.
status=0
log="$build/fuzz-$name.log"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  "$fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=4096 ${FUZZ_FLAGS:-} \
    -artifact_prefix="$findings/" -print_final_stats=1 \
    "$work/corpus" "$@" >"$log" 2>&1 || status=$?

if [[ $status -ne 0 ]] || compgen -G "$findings/*" >/dev/null; then
  cat "$log" >&2
  echo "run_fuzzer.sh: the fuzzer found a problem (exit $status); inputs in $findings:" >&2
  ls -l "$findings" >&2
  exit 1
fi
grep -E '^(stat::(number_of_executed_units|peak_rss_mb)|slowest call:)' "$log" || true
echo "run_fuzzer.sh: $name: no findings in ${seconds} s"
