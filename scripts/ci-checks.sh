#!/usr/bin/env bash
# What CI checks beyond ./test.sh, as the README promises it (run after ./test.sh, which
# leaves the sanitized tree build/test built):
#  0a. the layout: every C++ source and header as .clang-format says (scripts/check-format.sh);
#  0b. the file-local name check of every batched target, the test programs' too (the
#     target unity_check, syntax only, in build/test): each batch group compiled whole,
#     so a clash that a batch of any size would meet fails here;
#  1. the ThreadSanitizer tree with the README's commands (build/tsan): the same name
#     check there, with the default compiler (GCC here, where build/test's is clang: the
#     two resolve a name met in two files differently), its four programs built, then
#     run under the README's TSAN_OPTIONS; any report fails;
#     CI_TSAN_RUN=0 builds them without running them;
#  2. the load run (ctest -L load) in a tree with the benchmarks (build/load, Release),
#     which builds only the test server the run drives; a run that finds no test with
#     the label fails.
# Each step prints its wall time.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
jobs=$(nproc)
step() {
    local name=$1
    shift
    local start=$SECONDS
    echo "== $name"
    "$@"
    echo "== $name: $((SECONDS - start)) s"
}

step "layout (clang-format)" ./scripts/check-format.sh

step "file-local names (unity_check)" cmake --build "${BUILD_DIR:-build/test}" --target unity_check -j "$jobs"

tsan=${TSAN_DIR:-build/tsan}
tsan_programs=(vantelo_threads_tests kormi_threads_tests vapi_tests ombrix_tests)
step "ThreadSanitizer tree" bash -c "cmake -S . -B '$tsan' -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVANTELO_TSAN=ON -DVANTELO_BENCH=OFF >/dev/null \
    && cmake --build '$tsan' -j $jobs --target unity_check \
    && cmake --build '$tsan' -j $jobs --target ${tsan_programs[*]}"
if [ "${CI_TSAN_RUN:-1}" != 0 ]; then
    run_tsan() {
        local log
        log=$(mktemp)
        (cd "$tsan/tests" && TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$root/tests/tsan.supp" \
            timeout "${CI_TSAN_TIMEOUT:-2400}" xvfb-run -a -s "-screen 0 1280x1024x24" "./$1" >"$log" 2>&1) || {
            tail -n 200 "$log"
            rm -f "$log"
            return 1
        }
        if grep -q "WARNING: ThreadSanitizer" "$log"; then
            grep -A 40 "WARNING: ThreadSanitizer" "$log" | head -n 200
            rm -f "$log"
            return 1
        fi
        tail -n 3 "$log"
        rm -f "$log"
    }
    for program in "${tsan_programs[@]}"; do
        step "ThreadSanitizer: $program" run_tsan "$program"
    done
fi

load=${LOAD_DIR:-build/load}
step "load run" bash -c "cmake -S . -B '$load' -G Ninja -DCMAKE_BUILD_TYPE=Release -DVANTELO_BENCH=ON >/dev/null \
    && cmake --build '$load' -j $jobs --target vapi_testserver \
    && cd '$load' && ctest -L load --no-tests=error --output-on-failure"
