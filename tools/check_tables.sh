#!/usr/bin/env bash
# Regenerates the committed tables with their generators and fails when one differs from the checkout:
# a table edited by hand, or a generator changed without its table. Outside a git checkout the tables
# are only regenerated.
set -euo pipefail
cd "$(dirname "$0")/.."
tables=(library/core/strings/ZAccentTable.inc library/core/text/ZCodePageTables.inc
        library/dsp/resampling/ZSincTable.inc library/dsp/algorithm/ZPrimeTable.inc
        library/gui/styles/ZBuiltInStyle.inc library/gui/styles/Neon.zstyle)
generators=(tools/gen_accent_table.py tools/gen_code_pages.py tools/gen_sinc_table.py tools/gen_prime_table.py
            tools/gen_builtin_style.py tools/gen_neon_style.py)
# Each generator writes beside the checkout; a table is replaced only when its text changed, so that an unchanged
# table keeps its time stamp and the builds after this check recompile nothing.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
for i in "${!tables[@]}"; do
  out="$scratch/$(basename "${tables[$i]}")"
  python3 "${generators[$i]}" "$out" >/dev/null
  cmp -s "$out" "${tables[$i]}" || cp "$out" "${tables[$i]}"
done
if [ ! -e .git ]; then
  echo "tables: regenerated; not a git checkout, nothing to compare with"
  exit 0
fi
# The checkout may belong to another user (a CI container running as root).
if ! git -c safe.directory="$PWD" diff --exit-code -- "${tables[@]}"; then
  echo "tables: a generated table differs from its generator's output (diff above)" >&2
  exit 1
fi
echo "tables: ${#tables[@]} generated tables match their generators"
