#!/usr/bin/env bash
# kvxseq.exe in a console of its own, as Explorer starts it (wine gives a
# program started from a terminal its own console): after its last line it
# asks for Enter and ends only then. In the console of a shell (cmd) it ends
# after its last line, as it does with its input redirected (the tests that
# compare its bytes). Typed through tmux, on a server of the test's own.
# Usage: own_console_test.sh KVXSEQ.EXE SAMPLES EMULATOR...
set -euo pipefail
program=$1
samples=$2
shift 2
emulator=("$@")
if ! command -v tmux >/dev/null; then
    echo "tmux is not installed: skipped"
    exit 77
fi
scratch=$(mktemp -d)
server=kvx-own-console-$$
trap 'tmux -L "$server" kill-server 2>/dev/null || true; rm -rf "$scratch"' EXIT
fail() {
    echo "FAIL: $*"
    [ ! -f "$scratch/screen" ] || cat "$scratch/screen"
    exit 1
}
cp "$samples/HOUSE.KVX" "$scratch/"
# Waits up to 120 s (a wine start on a busy machine) for the screen to show
# a line, or for the run to have ended.
screen() { tmux -L "$server" capture-pane -t run -p >"$scratch/screen"; }
wait_for() {
    for _ in $(seq 240); do
        screen
        if [ "$1" = ended ]; then [ -f "$scratch/ended" ] && return 0; else grep -qF "$1" "$scratch/screen" && return 0; fi
        sleep 0.5
    done
    return 1
}
quoted=$(printf '%q ' "${emulator[@]}")
run() {
    rm -f "$scratch/ended" "$scratch/OUTPUT.KVX"
    tmux -L "$server" new-session -d -s run -x 200 -y 50 \
        "cd '$scratch' && $quoted $1; echo \$? >'$scratch/ended'; sleep 600"
    # The screen holds no blank at a line's end.
    wait_for "Enter KVX file:" || fail "$2: no prompt"
    tmux -L "$server" send-keys -t run HOUSE.KVX Enter
}

run "$(printf '%q' "$program")" "its own console"
wait_for "Press Enter to close this window." || fail "its own console: it did not ask for Enter"
grep -q "^Writing file\.\.\.$" "$scratch/screen" || fail "its own console: the run did not end"
sleep 2
[ ! -f "$scratch/ended" ] || fail "its own console: it ended without waiting for Enter"
tmux -L "$server" send-keys -t run Enter
wait_for ended || fail "its own console: Enter did not end it"
[ "$(cat "$scratch/ended")" = 0 ] || fail "its own console: exit status $(cat "$scratch/ended")"
[ -f "$scratch/OUTPUT.KVX" ] || fail "its own console: no OUTPUT.KVX"
tmux -L "$server" kill-session -t run

windows_path=$(printf '%s' "Z:$(realpath "$program")" | tr / '\\')
run "$(printf '%q' cmd) /c $(printf '%q' "$windows_path")" "cmd's console"
wait_for ended || fail "cmd's console: the run did not end"
screen
grep -q "^Writing file\.\.\.$" "$scratch/screen" || fail "cmd's console: the run did not end well"
if grep -qF "Press Enter" "$scratch/screen"; then fail "cmd's console: it asked for Enter"; fi
echo "kvxseq.exe waits for Enter in its own console only"
