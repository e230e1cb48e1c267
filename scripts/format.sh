#!/usr/bin/env bash
# Rewrites our own C++ files in the house style (.clang-format, Debian's clang-format 14).
# For developers; CI only checks (scripts/check-format.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
clang_format="${CLANG_FORMAT:-clang-format-14}"
scripts/format-files.sh | xargs -r "$clang_format" --style=file -i
echo "format: done; review with git diff."
