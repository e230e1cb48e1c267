#!/usr/bin/env bash
# Lists our own C++ files (tracked .h/.cpp under source/, tools/, tests/ and bench/), one a
# line, for the format scripts. The framework's sources are not ours and are never listed.
set -euo pipefail
cd "$(dirname "$0")/.."
git ls-files -- 'source/*.h' 'source/*.cpp' 'tools/*.h' 'tools/*.cpp' \
    'tests/*.h' 'tests/*.cpp' 'bench/*.h' 'bench/*.cpp'
