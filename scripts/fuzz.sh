#!/usr/bin/env bash
# Builds the libFuzzer harnesses (clang, AddressSanitizer, UndefinedBehaviorSanitizer)
# in build/fuzz and runs each for the given seconds (default 60), up to nproc/2 at a
# time. Prints per harness the runs made and whether it crashed; crash, timeout and
# out-of-memory inputs are kept in build/fuzz/crashes/<harness>/. Exits non-zero when
# any harness crashed.
#
#   scripts/fuzz.sh [seconds] [harness...]
#
# Given harness names, only those are built and run.
#
# Seeds come from the project's own writers (each harness's -write_seeds option) and
# go with what the fuzzer finds into fuzz/corpus/<harness>/ (not committed).
# Environment: FUZZ_BUILD_DIR (build/fuzz), FUZZ_JOBS (parallel harnesses),
# FUZZ_BUILD_JOBS (compile jobs, 4), FUZZ_ARGS (more libFuzzer options).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
seconds=${1:-60}
shift || true
build=$(realpath -m "${FUZZ_BUILD_DIR:-build/fuzz}")
jobs=${FUZZ_JOBS:-$(( $(nproc) / 2 ))}
(( jobs >= 1 )) || jobs=1

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Debug -DVANTELO_FUZZ=ON -DVANTELO_TESTS=OFF -DVANTELO_BENCH=OFF \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
if [ $# -gt 0 ]; then
    harnesses=("$@")
    cmake --build "$build" --target "${harnesses[@]}" -j "${FUZZ_BUILD_JOBS:-4}"
else
    cmake --build "$build" --target fuzz_all -j "${FUZZ_BUILD_JOBS:-4}"
    mapfile -t harnesses < <(cd "$build/fuzz" && ls fuzz_* | sort)
fi

logs="$build/fuzz-logs"
crashes="$build/crashes"
rm -rf "$logs"
mkdir -p "$logs" "$crashes"
touch "$logs/started"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:detect_stack_use_after_return=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1:suppressions=$root/tests/ubsan.supp}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$root/tests/lsan.supp}

run_one() {
    local name=$1
    local corpus="$root/fuzz/corpus/$name"
    local out="$crashes/$name"
    mkdir -p "$corpus" "$out"
    "$build/fuzz/$name" -write_seeds="$corpus" >"$logs/$name.seeds" 2>&1 || true
    # -timeout: one input longer than 10 s is a hang; -rss_limit_mb keeps runaway
    # inputs from taking the machine.
    local rc=0
    { "$build/fuzz/$name" "$corpus" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2560 \
        -max_len=65536 -print_final_stats=1 -artifact_prefix="$out/" ${FUZZ_ARGS:-} \
        >"$logs/$name.log" 2>&1; } 2>/dev/null || rc=$?
    echo "$rc" >"$logs/$name.rc"
}

running=0
for name in "${harnesses[@]}"; do
    run_one "$name" &
    running=$((running + 1))
    if (( running >= jobs )); then
        wait -n || true
        running=$((running - 1))
    fi
done
wait || true

failed=0
printf '%-30s %12s  %s\n' harness runs result
for name in "${harnesses[@]}"; do
    rc=$(cat "$logs/$name.rc" 2>/dev/null || echo 1)
    # The final statistics, or with -fork the last progress line.
    runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$logs/$name.log" | grep -o '[0-9]*$' | tail -1 || true)
    [ -n "$runs" ] || runs=$(grep -o '^#[0-9]*' "$logs/$name.log" | tail -1 | tr -d '#' || true)
    # With -fork and -ignore_crashes libFuzzer exits 0 after crashes: count the inputs kept.
    kept=$(find "$crashes/$name" -type f -newer "$logs/started" 2>/dev/null | wc -l)
    if [ "$rc" = 0 ] && [ "$kept" = 0 ]; then
        result=clean
    else
        failed=1
        kind=$(grep -o 'ERROR: [A-Za-z]*Sanitizer: [a-z-]*\|ERROR: libFuzzer: [a-z-]*\|runtime error: .*\|Harness check failed: .*' "$logs/$name.log" | head -1 || true)
        result="CRASHED (${kind:-exit $rc}); $kept input(s) in $crashes/$name/, log $logs/$name.log"
    fi
    printf '%-30s %12s  %s\n' "$name" "${runs:-?}" "$result"
done
exit $failed
