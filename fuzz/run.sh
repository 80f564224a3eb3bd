#!/bin/sh
# Runs the fuzz targets of BUILD_DIR (built from fuzz/CMakeLists.txt), all at
# once, each for SECONDS.
#
#   fuzz/run.sh check BUILD_DIR SECONDS     the test run: the kept corpus is read,
#                                           nothing is written into the repository
#   fuzz/run.sh campaign BUILD_DIR SECONDS  a longer run: inputs that add coverage
#                                           are merged into fuzz/corpus/<target>
#
# FUZZ_TARGETS (default: all three) picks targets, e.g. FUZZ_TARGETS=pkcs12;
# FUZZ_FLAGS adds libFuzzer flags, e.g. FUZZ_FLAGS=-use_value_profile=1.
# Any crash, leak, sanitizer report, failed check or input slower than
# FUZZ_TIMEOUT seconds (default 20) fails the run; the input is kept in
# BUILD_DIR/artifacts/ and the log in BUILD_DIR/logs/.
set -eu

mode=$1
build=$(cd "$2" && pwd)
seconds=$3
here=$(cd "$(dirname "$0")" && pwd)
targets=${FUZZ_TARGETS:-header_frame record_reader pkcs12}
timeout=${FUZZ_TIMEOUT:-20}

case "$mode" in
  check | campaign) ;;
  *) echo "usage: $0 check|campaign BUILD_DIR SECONDS" >&2; exit 2 ;;
esac

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$build/artifacts" "$build/logs"

pids=""
for t in $targets; do
  mkdir -p "$work/$t" "$here/corpus/$t"
  dict=""
  if [ -f "$here/dict/$t.dict" ]; then dict="-dict=$here/dict/$t.dict"; fi
  # New inputs go to the temporary folder (the first one named); the kept
  # corpus is only read.
  "$build/${t}_fuzzer" -max_total_time="$seconds" -timeout="$timeout" -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$build/artifacts/$t-" $dict ${FUZZ_FLAGS:-} \
    "$work/$t" "$here/corpus/$t" >"$build/logs/$t.log" 2>&1 &
  pids="$pids $t:$!"
done

failed=0
for entry in $pids; do
  t=${entry%%:*}
  pid=${entry#*:}
  if wait "$pid"; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$build/logs/$t.log")
    cov=$(grep -o 'cov: [0-9]*' "$build/logs/$t.log" | tail -1)
    echo "fuzz $t: ${runs:-?} inputs in ${seconds} s, $cov, no finding"
  else
    failed=1
    echo "fuzz $t: FAILED (log: $build/logs/$t.log)"
    grep -E 'ERROR|SUMMARY|FUZZ_CHECK|Test unit written|==[0-9]+==' "$build/logs/$t.log" | head -20 || true
  fi
done

if [ "$mode" = campaign ]; then
  for t in $targets; do
    before=$(ls "$here/corpus/$t" | wc -l)
    "$build/${t}_fuzzer" -merge=1 "$here/corpus/$t" "$work/$t" >"$build/logs/$t.merge.log" 2>&1 ||
      { echo "fuzz $t: merge failed (log: $build/logs/$t.merge.log)"; failed=1; }
    after=$(ls "$here/corpus/$t" | wc -l)
    echo "fuzz $t: corpus $before -> $after inputs"
  done
fi
exit $failed
