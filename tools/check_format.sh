#!/usr/bin/env bash
# Fails when a tracked C++ file differs from .clang-format's style. With a revision argument, checks only
# the files changed since that revision.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ $# -gt 0 ]; then
  mapfile -t files < <(git diff --name-only --diff-filter=ACMR "$1" -- '*.h' '*.cpp')
else
  mapfile -t files < <(git ls-files '*.h' '*.cpp')
fi
[ ${#files[@]} -eq 0 ] && { echo "format: nothing to check"; exit 0; }
clang-format --dry-run -Werror "${files[@]}"
echo "format: ${#files[@]} files follow .clang-format"
