#!/usr/bin/env bash
# Fails when a C++ source or header of the project is not laid out as .clang-format says
# (clang-format 14, Debian's). Prints each file that would change and the first lines
# clang-format would rewrite. Run from anywhere; reads the files git tracks, or every
# *.cpp and *.h outside build trees when the folder is no git checkout.
set -euo pipefail
cd "$(dirname "$0")/.."
formatter=${CLANG_FORMAT:-clang-format}
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    mapfile -t files < <(git ls-files '*.cpp' '*.h')
else
    mapfile -t files < <(find . -path ./build -prune -o \( -name '*.cpp' -o -name '*.h' \) -type f -print | sed 's#^\./##' | sort)
fi
report=$(printf '%s\0' "${files[@]}" | xargs -0 -n 64 -P "$(nproc)" "$formatter" --dry-run 2>&1 || true)
if [ -n "$report" ]; then
    echo "$report" | grep -E '^[^ ].*: (warning|error):' | sed 's/:[0-9]*:[0-9]*: .*//' | sort -u | sed 's/^/not formatted: /'
    echo "$report" | head -40
    echo "Format them with: clang-format -i <file> (or only the lines you changed: clang-format-diff-14 -p1 -i < <(git diff -U0))"
    exit 1
fi
echo "format: ${#files[@]} files as .clang-format says"
