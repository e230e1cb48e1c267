#!/usr/bin/env bash
# Runs the CI script (.ci/run) in a sandbox where every script it calls is a stub that only
# records its call, and checks how it treats the Windows part: packages that cannot be
# installed fail the run; only TARNWICK_SKIP_WINDOWS=1 leaves the Windows deliverables out,
# and the run says so; installed packages lead to the cross-build and its checks. Fresh
# fuzzing is never part of the run.
# Usage: check-ci-run.sh <source folder>
set -euo pipefail

source_dir="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
pass() { echo "ok: $*"; }

mkdir -p "$work/tree/.ci"
cp "$source_dir/.ci/run" "$work/tree/.ci/run"
# Every script the run names becomes a stub; the Windows package installer's stub ends with
# the status the case asks for.
mapfile -t called < <(grep -oE '[A-Za-z0-9_./-]+\.sh' "$source_dir/.ci/run" | sort -u)
for script in "${called[@]}"; do
    mkdir -p "$work/tree/$(dirname "$script")"
    cat > "$work/tree/$script" <<STUB
#!/usr/bin/env bash
echo "$script" >> "$work/calls.log"
[ "$script" != scripts/install-windows-deps.sh ] || exit "\${STUB_WINDOWS_INSTALL_STATUS:-0}"
STUB
done

# run_case <name> <expected exit: 0 or nonzero> <environment assignments...>
run_case() {
    local name="$1" expected="$2"
    shift 2
    rm -f "$work/calls.log"
    touch "$work/calls.log"
    local status=0
    env -u TARNWICK_SKIP_WINDOWS "$@" bash "$work/tree/.ci/run" > "$work/$name.log" 2>&1 || status=$?
    if { [ "$expected" = 0 ] && [ "$status" -eq 0 ]; } || { [ "$expected" != 0 ] && [ "$status" -ne 0 ]; }; then
        pass "$name: exit status $status"
    else
        fail "$name: exit status $status (expected $expected)"; cat "$work/$name.log"
    fi
}
called() { grep -qxF "$1" "$work/calls.log"; }

run_case "packages missing" nonzero STUB_WINDOWS_INSTALL_STATUS=1
called scripts/build-windows.sh && fail "packages missing: the cross-build still ran" \
    || pass "packages missing: no cross-build"
grep -q "SKIPPED" "$work/packages missing.log" && fail "packages missing: reported as skipped" \
    || pass "packages missing: not reported as skipped"

run_case "told to skip" 0 STUB_WINDOWS_INSTALL_STATUS=1 TARNWICK_SKIP_WINDOWS=1
if called scripts/install-windows-deps.sh || called scripts/build-windows.sh || called scripts/check-windows.sh; then
    fail "told to skip: a Windows step ran"
else
    pass "told to skip: no Windows step"
fi
grep -q "SKIPPED the Windows deliverables (TARNWICK_SKIP_WINDOWS=1)" "$work/told to skip.log" \
    && pass "told to skip: says so" || fail "told to skip: does not say that it skipped"
called scripts/test.sh && pass "told to skip: the tests still ran" || fail "told to skip: the tests did not run"

run_case "packages installed" 0 STUB_WINDOWS_INSTALL_STATUS=0
called scripts/build-windows.sh && called scripts/check-windows.sh \
    && pass "packages installed: cross-build and checks ran" || fail "packages installed: Windows steps missing"
# The gate replays the fuzz corpora in the tests; fresh fuzzing is not part of it.
called scripts/test.sh && called scripts/check-sanitizers.sh \
    && pass "packages installed: the tests and the sanitizer suite ran" || fail "packages installed: tests or sanitizers missing"
called scripts/check-fuzz.sh && fail "packages installed: fresh fuzzing ran in the gate" \
    || pass "packages installed: no fresh fuzzing in the gate"

run_case "unclear skip value" nonzero STUB_WINDOWS_INSTALL_STATUS=0 TARNWICK_SKIP_WINDOWS=yes
called scripts/check-health.sh && fail "unclear skip value: the run went ahead" \
    || pass "unclear skip value: refused before any step"

if [ "$failures" -eq 0 ]; then echo "CI run: all checks passed"; else echo "CI run: $failures check(s) failed"; fi
[ "$failures" -eq 0 ]
