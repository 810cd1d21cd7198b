#!/usr/bin/env bash
# run_fuzzer.sh BUILD_DIR SECONDS: runs the bitmap-loader fuzzer of a build
# made with -DVRELL_FUZZ=ON for a bounded time, starting from the committed
# seed corpus and the real-world fixtures. Exits non-zero on any finding
# (crash, sanitizer report, leak, timeout, memory limit); the input that
# caused it is kept in BUILD_DIR/fuzz-findings.
set -euo pipefail
if [[ $# -ne 2 ]]; then
  echo "usage: $0 BUILD_DIR SECONDS" >&2
  exit 2
fi
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "$1" && pwd)
seconds=$2
fuzzer="$build/tests/bmp_fuzzer"
[[ -x "$fuzzer" ]] || { echo "run_fuzzer.sh: $fuzzer not built (cmake -DVRELL_FUZZ=ON, target bmp_fuzzer)" >&2; exit 2; }

findings="$build/fuzz-findings"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$findings" "$work/corpus"
rm -f "$findings"/*

# New inputs go to a scratch corpus; the committed seeds are only read. The
# fuzzer's progress goes to a log, shown in full only when something is found.
status=0
log="$build/fuzz.log"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  "$fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=4096 \
    -artifact_prefix="$findings/" -print_final_stats=1 \
    "$work/corpus" "$here/corpus" "$here/../fixtures/bmp" >"$log" 2>&1 || status=$?

if [[ $status -ne 0 ]] || compgen -G "$findings/*" >/dev/null; then
  cat "$log" >&2
  echo "run_fuzzer.sh: the fuzzer found a problem (exit $status); inputs in $findings:" >&2
  ls -l "$findings" >&2
  exit 1
fi
grep -E '^stat::(number_of_executed_units|peak_rss_mb)' "$log" || true
echo "run_fuzzer.sh: no findings in ${seconds} s"
