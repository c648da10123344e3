#!/usr/bin/env bash
# Installs what is missing, builds Release and starts Vantelo.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/setup.sh
BUILD_DIR=${BUILD_DIR:-build/release}
start=$(date +%s)
cmake -S . -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=Release
cmake --build "$BUILD_DIR" --target Vantelo -j "$(nproc)"
echo "Build time: $(( $(date +%s) - start )) s"
exec "$BUILD_DIR/vantelo/Vantelo" "$@"
