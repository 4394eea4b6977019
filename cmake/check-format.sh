#!/bin/bash
# Fails, naming the files, when a source differs from what clang-format
# makes of it.  "check-format.sh --fix" rewrites them instead.
set -u
cd "$(dirname "$0")/.."
fmt=${CLANG_FORMAT:-clang-format}
mapfile -t files < <(cmake/format-files.sh)
if [ "${1:-}" = "--fix" ]; then
  exec "$fmt" -i "${files[@]}"
fi
bad=0
for f in "${files[@]}"; do
  if ! "$fmt" --dry-run --Werror "$f" >/dev/null 2>&1; then
    echo "not formatted: $f"
    bad=1
  fi
done
exit $bad
