#!/bin/bash
# Lists the tracked C and C++ sources that follow the tree's .clang-format.
# Test programs whose line numbers the tests depend on are left as written.
cd "$(dirname "$0")/.."
git ls-files '*.c' '*.cc' '*.h' |
  grep -vE '(^|/)fixtures/|^tests/kox-layout/prog\.c$'
