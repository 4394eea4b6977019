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
# One run over every file; each difference is reported as "FILE:LINE:COL:
# ... code should be clang-formatted", so the first field names the files.
out=$("$fmt" --dry-run --Werror "${files[@]}" 2>&1)
rc=$?
if [ $rc -ne 0 ]; then
  printf '%s\n' "$out" | grep -oE '^[^:]+:[0-9]+:[0-9]+: (error|warning)' | cut -d: -f1 | sort -u |
    sed 's/^/not formatted: /'
  [ -n "$out" ] || echo "clang-format failed"
fi
exit $rc
