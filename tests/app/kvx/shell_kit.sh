# What kvx's shell tests share; sourced by each after its arguments are read.

# A private folder for the test in $scratch, removed however the test ends.
#   scratch_folder NAME
scratch_folder() {
    scratch=$(mktemp -d "${TMPDIR:-/tmp}/kvx-$1.XXXXXX")
    trap 'rm -rf "$scratch"' EXIT
}

# A check that did not hold: said, and counted in $failures.
failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }

# COUNT small models in FOLDER, made by $make_models; the test cannot run
# without them.
#   made_models FOLDER COUNT
made_models() {
    mkdir -p "$1"
    "$make_models" "$1" "$2" >"$scratch/make_models.out" || exit 2
}

# The command that runs what follows it as a user with no other process,
# one the system need not know: as_user=(...), empty when not root (root
# is bound by no process limit and owns the files of another user). That
# user runs a copy of $kvx in $scratch, which $kvx then names: the build's
# own folder may be one it cannot enter (a clone under /root, or in a
# mktemp -d folder). Skips the test (77), saying why, when it cannot be done.
#   other_user   (after scratch_folder)
other_user() {
    as_user=()
    [[ $(id -u) == 0 ]] || return 0
    if ! command -v setpriv >/dev/null; then
        echo "not on this system: setpriv, to run as another user"
        exit 77
    fi
    as_user=(setpriv --reuid=54321 --regid=54321 --clear-groups)
    mkdir "$scratch/bin" && cp "$kvx" "$scratch/bin/kvx" || exit 2
    chmod 0755 "$scratch" "$scratch/bin" "$scratch/bin/kvx"
    kvx=$scratch/bin/kvx
    local said
    # (Through env: setpriv itself may still pass a check its program would not.)
    if ! said=$("${as_user[@]}" env "$kvx" --version 2>&1); then
        echo "not on this system: user 54321 cannot run kvx from the scratch folder" \
            "(\$TMPDIR in a folder it cannot enter?): $said"
        exit 77
    fi
}
