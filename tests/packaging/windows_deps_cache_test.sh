#!/usr/bin/env bash
# The Windows build's cache of cairo (tools/build_windows_cairo.sh), with a
# stand-in recipe that takes a second and fails when another build touches
# its work folder: two builds started together both succeed and the recipe
# runs once; a later build takes the cache as it is; a failed build leaves
# nothing that a later one would take; another recipe's prefix in use stays.
# Usage: windows_deps_cache_test.sh TOOLS
set -euo pipefail
tools=$1
if ! command -v flock >/dev/null; then
    echo "flock is not installed: skipped"
    exit 77
fi
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() {
    echo "FAIL: $*"
    exit 1
}
mkdir "$scratch/tools"
cp "$tools/build_windows_cairo.sh" "$scratch/tools/"
cat >"$scratch/tools/windows_cairo_recipe.sh" <<RECIPE
#!/usr/bin/env bash
set -euo pipefail
[ "\$1" = versions ] && { echo "stand-in 1"; exit 0; }
work=\$2 prefix=\$3
echo run >>"$scratch/runs"
[ ! -e "$scratch/fail" ] || exit 1
touch "\$work/mine.\$\$"
sleep 1
[ "\$(ls "\$work")" = "mine.\$\$" ] || { echo "another build is in \$work" >&2; exit 1; }
mkdir -p "\$prefix/lib" && echo library >"\$prefix/lib/libcairo.a"
RECIPE
build() { bash "$scratch/tools/build_windows_cairo.sh" "$scratch/cache"; }
runs() { [ -f "$scratch/runs" ] && wc -l <"$scratch/runs" || echo 0; }

build >"$scratch/one.out" 2>"$scratch/one.err" &
first=$!
build >"$scratch/two.out" 2>"$scratch/two.err" &
second=$!
wait "$first" || fail "the first of two builds at once failed: $(cat "$scratch/one.err")"
wait "$second" || fail "the second of two builds at once failed: $(cat "$scratch/two.err")"
prefix=$(cat "$scratch/one.out")
[ "$(cat "$scratch/two.out")" = "$prefix" ] || fail "two builds gave two prefixes"
[ -f "$prefix/lib/libcairo.a" ] && [ -f "$prefix/.complete" ] || fail "$prefix is not complete"
[ "$(runs)" -eq 1 ] || fail "the recipe ran $(runs) times for two builds at once, not once"
cat "$scratch/one.err" "$scratch/two.err" | grep -q "^Waiting for another build" ||
    fail "neither build said that it waited for the other"
[ ! -e "$scratch/cache/work" ] || fail "the work folder is left after a build"

[ "$(build 2>/dev/null)" = "$prefix" ] || fail "a later build did not take the cached prefix"
[ "$(runs)" -eq 1 ] || fail "a later build ran the recipe again"

# Another checkout's recipe, built and in use: kept beside ours.
mkdir -p "$scratch/cache/x86_64-w64-mingw32-other/lib" && touch "$scratch/cache/x86_64-w64-mingw32-other/.complete"
echo "# changed" >>"$scratch/tools/windows_cairo_recipe.sh"
touch "$scratch/fail"
if build >/dev/null 2>"$scratch/fail.err"; then fail "a failing recipe was taken as built"; fi
grep -q "Building cairo for Windows failed" "$scratch/fail.err" || fail "a failed build said: $(cat "$scratch/fail.err")"
rm "$scratch/fail"
changed=$(build 2>"$scratch/again.err") || fail "a build after a failed one failed: $(cat "$scratch/again.err")"
[ "$changed" != "$prefix" ] && [ -f "$changed/.complete" ] || fail "a changed recipe was not built again"
[ "$(runs)" -eq 3 ] || fail "the recipe ran $(runs) times, not 3"
[ -d "$scratch/cache/x86_64-w64-mingw32-other" ] || fail "another recipe's prefix in use was removed"
echo "two builds at once take turns on the cache's lock"
