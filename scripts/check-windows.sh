#!/usr/bin/env bash
# Checks the cross-built Windows deliverables (scripts/build-windows.sh) from outside:
#  1. the VST3 module exports exactly GetPluginFactory, InitDll and ExitDll;
#  2. both files import Windows' own DLLs only (no MinGW runtime DLLs to ship);
#  3. both carry the version resource, the manifest and the two icon groups (read back with
#     wrestool);
#  4. the test host (tests/windows) loads and drives the module under Wine;
#  5. the standalone program starts under Wine, shows its window with the editor, and quits
#     cleanly when its window is closed, leaving its settings behind;
#  6. the cross-built FFTW (scripts/build-windows-deps.sh) has its SSE2 and AVX codelets, and
#     under Wine (tests/cross) transforms as a double-precision DFT does, with plans that use
#     them, beside xsimd's vector code.
# Wine runs on a display server of its own (Xvfb) with a prefix in build-windows/wine-prefix,
# made on the first run. Steps 4, 5 and the Wine part of 6 are skipped, with a message, only
# when Wine or the display tools are not installed (scripts/install-windows-deps.sh installs
# them).
# Usage: scripts/check-windows.sh [--screenshot]
#   --screenshot also copies the standalone program's window to docs/windows-standalone.png.
set -euo pipefail
cd "$(dirname "$0")/.."
# The version the modules must carry: the one the top-level project() states.
version="$(sed -n 's/^project([^)]* VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)"

if [ -z "${TARNWICK_WINDOWS_CHECK_DISPLAY:-}" ] && command -v xvfb-run > /dev/null; then
    export TARNWICK_WINDOWS_CHECK_DISPLAY=1
    exec xvfb-run -a -s "-screen 0 1920x1200x24" bash "$0" "$@"
fi

screenshot=0
[ "${1:-}" = "--screenshot" ] && screenshot=1

build="$PWD/build-windows"
release="$build/Tarnwick_artefacts/Release"
module="$release/VST3/Orvane Tarnwick.vst3/Contents/x86_64-win/Orvane Tarnwick.vst3"
program="$release/Standalone/Orvane Tarnwick.exe"
host="$build/test-host/tarnwick-vst3-test-host.exe"
library_check="$build/cross-check/tarnwick-cross-library-check.exe"
fftw="$build/deps/prefix/lib/libfftw3f.a"
manifest="$PWD/packaging/windows/Tarnwick.manifest"
work="$build/checks"
title="Orvane Tarnwick"
objdump=x86_64-w64-mingw32-objdump
wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver

# A command failing outside a check is a fault of the checks themselves: say where.
trap 'echo "FAIL: scripts/check-windows.sh stopped at line $LINENO"' ERR

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
pass() { echo "ok: $*"; }
skip() { echo "SKIP: $*"; }

for file in "$module" "$program" "$host" "$library_check" "$fftw"; do
    [ -f "$file" ] || { echo "FAIL: $file is missing (scripts/build-windows.sh builds it)"; exit 1; }
done
for tool in "$objdump" x86_64-w64-mingw32-nm wrestool strings od; do
    command -v "$tool" > /dev/null || { echo "FAIL: $tool is missing (scripts/install-windows-deps.sh)"; exit 1; }
done
rm -rf "$work"
mkdir -p "$work"

# 1. The module's exports.
exports="$("$objdump" -p "$module" | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' | awk '/\[/ && !/Table/ { print $NF }' | sort | tr '\n' ' ')"
if [ "$exports" = "ExitDll GetPluginFactory InitDll " ]; then
    pass "the module exports exactly ExitDll, GetPluginFactory and InitDll"
else
    fail "the module exports: ${exports:-nothing}"
fi

# 2. Imports: Windows' own DLLs only. msvcrt.dll is the C runtime every Windows carries.
system_dlls=(advapi32.dll comdlg32.dll dxgi.dll gdi32.dll imm32.dll kernel32.dll msvcrt.dll ole32.dll
             oleaut32.dll shell32.dll shlwapi.dll user32.dll version.dll wininet.dll winmm.dll ws2_32.dll
             wsock32.dll rpcrt4.dll comctl32.dll opengl32.dll)
system_dlls=" ${system_dlls[*]} "
for file in "$module" "$program"; do
    name="$(basename "$file")"
    imports="$("$objdump" -p "$file" | awk '/DLL Name:/ { print tolower($3) }' | sort -u)"
    foreign=""
    for dll in $imports; do
        [[ "$system_dlls" == *" $dll "* ]] || foreign+="$dll "
    done
    if [ -z "$imports" ]; then
        fail "$name: no import table read"
    elif [ -z "$foreign" ]; then
        pass "$name imports Windows DLLs only: $(tr '\n' ' ' <<< "$imports")"
    else
        fail "$name imports DLLs that are not Windows' own: $foreign"
    fi
done

# 3. Resources. The version information's fixed part: the signature FEEF04BD, then the
#    structure version and the file and product versions (two 32-bit words each, high
#    16 bits first), the flags mask, flags, OS and file type.
le32() { echo $((16#${1:6:2}${1:4:2}${1:2:2}${1:0:2})); }
version_of() { local high low; high="$(le32 "$1")"; low="$(le32 "$2")"; echo "$((high >> 16)).$((high & 65535)).$((low >> 16)).$((low & 65535))"; }
for file in "$program" "$module"; do
    name="$(basename "$file")"
    if [ "$file" = "$program" ]; then manifest_id=1 file_type=1; else manifest_id=2 file_type=2; fi
    resources="$(wrestool -l "$file")"

    hex="$(wrestool -x --raw -t 16 -n 1 "$file" | od -An -v -tx1 | tr -d ' \n')"
    fixed="${hex#*bd04effe}"
    if [ "$fixed" = "$hex" ]; then
        fail "$name: no version resource"
    else
        file_version="$(version_of "${fixed:8:8}" "${fixed:16:8}")"
        product_version="$(version_of "${fixed:24:8}" "${fixed:32:8}")"
        type="$(le32 "${fixed:64:8}")"
        [ "$file_version" = "$version.0" ] && [ "$product_version" = "$version.0" ] \
            && pass "$name: numeric file and product version $version.0" \
            || fail "$name: numeric file version $file_version, product version $product_version"
        [ "$type" = "$file_type" ] && pass "$name: file type $type (1 program, 2 DLL)" || fail "$name: file type $type"

        strings_found="$(wrestool -x --raw -t 16 -n 1 "$file" | strings -el)"
        for pair in "CompanyName=Velmorrow" "FileDescription=$title" "ProductName=$title" \
                    "FileVersion=$version" "ProductVersion=$version"; do
            key="${pair%%=*}" value="${pair#*=}"
            found="$(awk -v k="$key" 'previous == k { print; exit } { previous = $0 }' <<< "$strings_found")"
            [ "$found" = "$value" ] && pass "$name: $key \"$value\"" || fail "$name: $key is \"$found\", not \"$value\""
        done
    fi

    wrestool -x --raw -t 24 -n "$manifest_id" "$file" > "$work/$name.manifest" 2> /dev/null || true
    if cmp -s "$work/$name.manifest" "$manifest"; then
        pass "$name: manifest (resource $manifest_id) is packaging/windows/Tarnwick.manifest"
    else
        fail "$name: no manifest resource $manifest_id equal to packaging/windows/Tarnwick.manifest"
    fi
    grep -q 'requestedExecutionLevel level="asInvoker" uiAccess="false"' "$work/$name.manifest" \
        && grep -q 'name="Microsoft.Windows.Common-Controls" version="6.0.0.0"' "$work/$name.manifest" \
        && pass "$name: manifest asks for asInvoker, no UI access, common controls 6.0.0.0" \
        || fail "$name: manifest lacks asInvoker, uiAccess false or common controls 6.0.0.0"

    groups="$(grep -c -- '--type=14 ' <<< "$resources" || true)"
    [ "$groups" = "2" ] && pass "$name: two icon groups" || fail "$name: $groups icon group(s)"
done

# 6, first part: the instruction sets of FFTW's codelets, by their symbols.
for set in sse2 avx; do
    codelets="$(x86_64-w64-mingw32-nm "$fftw" 2> /dev/null | grep -cE " T fftwf_codelet_.*_${set}\$" || true)"
    [ "$codelets" -gt 0 ] && pass "FFTW has $codelets $set codelets" || fail "FFTW has no $set codelets"
done

# 4, 5 and the rest of 6 run the files under Wine.
missing=""
[ -x "$wine" ] || missing+="wine64 "
for tool in xvfb-run xwininfo xwd; do command -v "$tool" > /dev/null || missing+="$tool "; done
magick=/usr/bin/convert
[ -x "$magick" ] || missing+="imagemagick "
if [ -n "$missing" ]; then
    skip "the test host, the standalone program and FFTW under Wine: not installed: $missing(scripts/install-windows-deps.sh)"
    [ "$failures" -eq 0 ] && echo "Windows: all checks passed (Wine checks skipped)" || echo "Windows: $failures check(s) failed"
    [ "$failures" -eq 0 ]
    exit
fi

export WINEPREFIX="$build/wine-prefix" WINEARCH=win64 WINEDEBUG=-all
# No Mono or Gecko installers: nothing here needs .NET or the HTML engine.
export WINEDLLOVERRIDES="mscoree,mshtml="
if [ ! -f "$WINEPREFIX/system.reg" ]; then
    echo "making the Wine prefix $WINEPREFIX"
    "$wine" wineboot -i > "$work/wineboot.log" 2>&1 || { cat "$work/wineboot.log"; fail "wineboot failed"; }
    "$wineserver" -w
fi

# 4. The test host drives the module.
module_path="$("$wine" winepath -w "$module" 2> /dev/null | tr -d '\r')"
set +e
timeout 300 "$wine" "$host" "$module_path" > "$work/test-host.log" 2>&1
status=$?
set -e
tr -d '\r' < "$work/test-host.log" | grep -E "^(ok|FAIL|PASS)" | sed 's/^/  test host: /'
if [ "$status" -eq 0 ]; then
    pass "the test host loaded, drove and unloaded the module"
else
    fail "the test host ended with status $status (log: $work/test-host.log)"
fi

# 5. The standalone program.
# The id of the first top-level window with the given title, empty when there is none (also
# when a window vanishes while the tree is read).
window_id() { { xwininfo -root -tree 2> /dev/null || true; } | awk -v t="\"$1\":" '$2 " " $3 == t || $2 == t { print $1; exit }'; }
# The framework's rule: %APPDATA%\<name>\<name>.settings when the folder name is empty.
settings_of_prefix() { find "$WINEPREFIX/drive_c/users" -path "*/AppData/Roaming/$title/$title.settings" 2> /dev/null; }
settings_of_prefix | while read -r old; do rm -f "$old"; done

"$wine" "$program" > "$work/standalone.log" 2>&1 &
pid=$!
main=""
for _ in $(seq 1 600); do
    main="$(window_id "$title")"
    [ -n "$main" ] && break
    kill -0 "$pid" 2> /dev/null || break
    sleep 0.1
done

if [ -z "$main" ]; then
    fail "no window titled \"$title\" within 60 s"
    cat "$work/standalone.log"
else
    pass "the standalone program shows its window \"$title\""
    sleep 3 # let the editor paint
    # Wine may replace the first X window it maps for a top-level window: take the current one.
    main="$(window_id "$title")"
    size="none" colours=0
    if [ -n "$main" ] && xwd -id "$main" -silent > "$work/window.xwd" 2> /dev/null \
        && "$magick" xwd:"$work/window.xwd" "$work/windows-standalone.png" 2> /dev/null; then
        size="$("$magick" "$work/windows-standalone.png" -format '%w x %h' info:)"
        colours="$("$magick" "$work/windows-standalone.png" -crop "100%x80%+0+80" +repage -format '%k' info:)"
    fi
    if [ "${colours:-0}" -gt 32 ]; then
        pass "the window ($size) shows the editor ($colours colours)"
    else
        fail "no editor in the window ($size, ${colours:-0} colours)"
    fi
    if [ "$screenshot" -eq 1 ] && [ -f "$work/windows-standalone.png" ]; then
        mkdir -p docs
        cp "$work/windows-standalone.png" docs/windows-standalone.png
        echo "wrote docs/windows-standalone.png"
    fi

    # Closing the window (WM_CLOSE, as its close button sends) quits the program.
    "$wine" taskkill /im "$title.exe" > "$work/taskkill.log" 2>&1 || true
    status=""
    for _ in $(seq 1 300); do
        if ! kill -0 "$pid" 2> /dev/null; then
            set +e; wait "$pid"; status=$?; set -e
            break
        fi
        sleep 0.1
    done
    if [ -z "$status" ]; then
        fail "still running 30 s after its window was closed"
    elif [ "$status" -eq 0 ]; then
        pass "quit with status 0 after its window was closed"
    else
        fail "quit with status $status"
    fi
    settings="$(settings_of_prefix | head -n 1)"
    if [ -n "$settings" ]; then
        pass "settings written to %APPDATA%\\$title\\$title.settings"
        for key in shouldMuteInput filterState windowX windowY; do
            grep -q "<VALUE name=\"$key\"" "$settings" && pass "settings key $key" || fail "settings key $key missing"
        done
        grep -q '<VALUE name="shouldMuteInput" val="1"/>' "$settings" && pass "input stays muted by default" \
            || fail "shouldMuteInput is not 1"
    else
        fail "no settings file at %APPDATA%\\$title\\$title.settings"
    fi
fi
if kill -0 "$pid" 2> /dev/null; then kill -KILL "$pid" 2> /dev/null || true; fi

# 6. FFTW and xsimd on Windows: the plans must use the SSE2 or AVX codelets (AVX where the
#    processor has it); the measured plan times them on this machine.
set +e
timeout 120 "$wine" "$library_check" --measure sse2 avx > "$work/library-check.log" 2>&1
status=$?
set -e
tr -d '\r' < "$work/library-check.log" | sed 's/^/  library check: /'
if [ "$status" -eq 0 ]; then
    pass "FFTW and xsimd work under Wine (tests/cross)"
else
    fail "the library check ended with status $status (log: $work/library-check.log)"
fi

# Stop this prefix's Wine server (it belongs to these checks only).
timeout 30 "$wineserver" -w || "$wineserver" -k || true

if [ "$failures" -eq 0 ]; then echo "Windows: all checks passed"; else echo "Windows: $failures check(s) failed"; fi
[ "$failures" -eq 0 ]
