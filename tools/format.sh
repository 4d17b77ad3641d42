#!/usr/bin/env bash
# Formats the C++ sources of the tree with .clang-format (Debian's
# clang-format 14). With --check it changes nothing, names the files that
# differ and exits 1: the test command's format lane.
#   tools/format.sh [--check]
set -euo pipefail
cd "$(dirname "$0")/.."
command -v clang-format >/dev/null || { echo "format: no clang-format (Debian: clang-format)" >&2; exit 2; }
mapfile -t files < <(git ls-files '*.cpp' '*.h')
if [ "${1:-}" != "--check" ]; then
    clang-format -i "${files[@]}"
    exit 0
fi
differing=()
for file in "${files[@]}"; do
    clang-format "$file" | cmp -s - "$file" || differing+=("$file")
done
if ((${#differing[@]})); then
    echo "format: ${#differing[@]} files differ from .clang-format (tools/format.sh formats them):" >&2
    printf '  %s\n' "${differing[@]}" >&2
    exit 1
fi
echo "format: all ${#files[@]} C++ files follow .clang-format"
