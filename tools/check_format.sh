#!/usr/bin/env bash
# Fails when a tracked C++ file differs from .clang-format's style. With a revision argument, checks only
# the files changed since that revision. Outside a git checkout, checks every C++ file but build/.
set -euo pipefail
cd "$(dirname "$0")/.."
# The checkout may belong to another user (a CI container running as root).
git=(git -c safe.directory="$PWD")
if [ $# -gt 0 ]; then
  mapfile -t files < <("${git[@]}" diff --name-only --diff-filter=ACMR "$1" -- '*.h' '*.cpp')
elif [ -e .git ]; then
  mapfile -t files < <("${git[@]}" ls-files '*.h' '*.cpp')
else
  mapfile -t files < <(find . -path ./build -prune -o \( -name '*.h' -o -name '*.cpp' \) -print | sort)
fi
[ ${#files[@]} -eq 0 ] && { echo "format: nothing to check"; exit 0; }
clang-format --dry-run -Werror "${files[@]}"
echo "format: ${#files[@]} files follow .clang-format"
