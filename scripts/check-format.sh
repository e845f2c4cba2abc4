#!/usr/bin/env bash
# Fails when a C++ file of the tree strays from .clang-format
# (`clang-format -i FILE` puts it right).
set -euo pipefail
cd "$(dirname "$0")/.."
find agents analysis app base bench cli convert report res tests xml \( -name '*.cpp' -o -name '*.h' \) -print0 |
  xargs -0 clang-format --dry-run --Werror
