#!/usr/bin/env bash
# Installs what is missing, builds the test configuration (AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs every test with ctest under a virtual display; a
# run whose filter (-R, -L …) matches no test fails.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/setup.sh
BUILD_DIR=${BUILD_DIR:-build/test}
# Ninja for a new build tree (it keeps each step's time in .ninja_log); a tree made
# earlier keeps its generator.
# A new tree is compiled with clang, unless CC and CXX name another compiler: it
# compiles the sanitized configuration in well under two thirds of GCC's time, and its
# sanitizers check at least what GCC's do. A tree made earlier keeps its compiler.
generator=()
[ -f "$BUILD_DIR/CMakeCache.txt" ] || generator=(-G Ninja)
CC=${CC:-clang} CXX=${CXX:-clang++} \
    cmake -S . -B "$BUILD_DIR" "${generator[@]}" -DCMAKE_BUILD_TYPE=Debug -DVANTELO_SANITIZE=ON
# The build's cost in every log: wall time, and the CPU seconds of every process it ran.
/usr/bin/time -f "Build time: %e s wall, %U s user + %S s system CPU on $(nproc) cores" \
    cmake --build "$BUILD_DIR" -j "$(nproc)"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:detect_stack_use_after_return=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1:suppressions=$PWD/tests/ubsan.supp}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$PWD/tests/lsan.supp}
cd "$BUILD_DIR"
xvfb-run -a -s "-screen 0 1280x1024x24" ctest --output-on-failure --no-tests=error -j "$(nproc)" "$@"
