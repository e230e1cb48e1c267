#!/usr/bin/env bash
# The build against a JUCE 7.0.5 checkout instead of Debian's package (-DJUCE_DIR=<checkout>)
# configures, and takes the framework from that checkout only. No checkout is downloaded: one
# is arranged from Debian's copy of the same release, in the checkout's layout (modules/,
# extras/Build/CMake/, a top-level CMakeLists.txt), with the prebuilt juceaide standing in
# for the one a checkout builds while it configures. A checkout of another version is refused.
# Usage: check-juce-checkout.sh <source folder> [<Debian's JUCE CMake folder> <modules folder> <juceaide>]
set -euo pipefail

source_dir="$1"
cmake_files="${2:-/usr/lib/x86_64-linux-gnu/cmake/JUCE-7.0.5}"
modules="${3:-/usr/share/juce/modules}"
juceaide="${4:-/usr/lib/x86_64-linux-gnu/juce/juceaide}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
pass() { echo "ok: $*"; }

for needed in "$cmake_files/JUCEUtils.cmake" "$modules/juce_core/juce_core.h" "$juceaide"; do
    [ -e "$needed" ] || { echo "FAIL: $needed is missing (Debian's juce-modules-source)"; exit 1; }
done

checkout="$work/JUCE checkout"
mkdir -p "$checkout/extras/Build"
cp -r "$modules" "$checkout/modules"
cp -r "$cmake_files" "$checkout/extras/Build/CMake"
# Debian's own package files, not part of a checkout.
rm -f "$checkout/extras/Build/CMake/"{JUCEConfig.cmake,JUCEConfigVersion.cmake,LV2_HELPER.cmake,LV2_HELPER-none.cmake}
cat > "$checkout/CMakeLists.txt" <<CHECKOUT
# What a JUCE 7.0.5 checkout's top-level CMakeLists.txt provides to a project that adds it.
cmake_minimum_required(VERSION 3.15)
project(JUCE VERSION 7.0.5 LANGUAGES C CXX)
set(JUCE_MODULES_DIR "\${JUCE_SOURCE_DIR}/modules" CACHE INTERNAL "The path to JUCE modules")
include(extras/Build/CMake/JUCEModuleSupport.cmake)
include(extras/Build/CMake/JUCEUtils.cmake)
file(GLOB juce_modules LIST_DIRECTORIES true "\${JUCE_MODULES_DIR}/juce_*")
juce_add_modules(ALIAS_NAMESPACE juce \${juce_modules})
add_executable(juce::juceaide IMPORTED GLOBAL)
set_target_properties(juce::juceaide PROPERTIES IMPORTED_LOCATION "$juceaide")
CHECKOUT

# 1. The project configures against the checkout.
if cmake -S "$source_dir" -B "$work/build" -DJUCE_DIR="$checkout" \
    -DTARNWICK_BUILD_TESTS=OFF -DTARNWICK_BUILD_BENCHMARKS=OFF > "$work/configure.log" 2>&1; then
    pass "configures with -DJUCE_DIR=<checkout>"
else
    fail "does not configure with -DJUCE_DIR=<checkout>:"; tail -30 "$work/configure.log"
fi

# 2. Everything of the framework comes from the checkout: the modules' sources compiled into
#    the plug-in, the framework's include folder, no path of Debian's copy.
commands="$work/build/compile_commands.json"
if [ -f "$commands" ] && grep -qF "$checkout/modules/juce_audio_processors/juce_audio_processors.cpp" "$commands"; then
    pass "the plug-in compiles the checkout's modules"
else
    fail "the plug-in does not compile the checkout's modules"
fi
if grep -rlF "$modules" "$work/build/CMakeCache.txt" "$commands" "$work/build/CMakeFiles/Makefile2" 2> /dev/null; then
    fail "the build still names Debian's modules ($modules)"
else
    pass "no path of Debian's modules in the build"
fi

# 3. A checkout of another version is refused, with the version it found.
sed -i 's/^\([[:space:]]*version:[[:space:]]*\)7\.0\.5/\17.0.6/' "$checkout/modules/juce_core/juce_core.h"
if cmake -S "$source_dir" -B "$work/other" -DJUCE_DIR="$checkout" \
    -DTARNWICK_BUILD_TESTS=OFF -DTARNWICK_BUILD_BENCHMARKS=OFF > "$work/other.log" 2>&1; then
    fail "a 7.0.6 checkout was accepted"
elif grep -q "is JUCE '7.0.6'" "$work/other.log"; then
    pass "a 7.0.6 checkout is refused"
else
    fail "a 7.0.6 checkout failed for another reason:"; tail -20 "$work/other.log"
fi

if [ "$failures" -eq 0 ]; then echo "JUCE checkout: all checks passed"; else echo "JUCE checkout: $failures check(s) failed"; fi
[ "$failures" -eq 0 ]
