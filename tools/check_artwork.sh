#!/usr/bin/env bash
# Draws the product's images and their contact sheet with the artwork generator (the program's path is the
# argument) and fails when a file differs from the checkout: an image edited by hand, or a drawing changed without
# its images. Unchanged images keep their time stamps, so the product recompiles nothing. Outside a git checkout
# the files are only regenerated.
set -euo pipefail
tool="$(realpath "$1")"
cd "$(dirname "$0")/.."
files=(product/images docs/artwork-contact-sheet.png library/gui/styles/zstyle library/gui/styles/neon
       library/gui/styles/ZStdIcons.inc
       library/gui/window/ZBuiltInCursors.inc docs/icon-contact-sheet.png)
"$tool" . --images product/images --sheet docs/artwork-contact-sheet.png --style library/gui/styles/zstyle \
  --neon library/gui/styles/neon \
  --icons library/gui/styles/ZStdIcons.inc --cursors library/gui/window/ZBuiltInCursors.inc \
  --icon-sheet docs/icon-contact-sheet.png
if [ ! -e .git ]; then
  echo "artwork: regenerated; not a git checkout, nothing to compare with"
  exit 0
fi
# The checkout may belong to another user (a CI container running as root).
changed=$(git -c safe.directory="$PWD" status --porcelain -- "${files[@]}")
if [ -n "$changed" ]; then
  echo "$changed" >&2
  echo "artwork: generated images differ from the checkout (files above); commit them with their drawing" >&2
  exit 1
fi
echo "artwork: $(ls product/images/*.zimg | wc -l) images, the contact sheets, $(ls library/gui/styles/zstyle | wc -l) style pictures, the icons and the cursors match their drawings"
