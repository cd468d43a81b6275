#!/usr/bin/env bash
# sequence -d under a small open-file limit: the outputs are made durable
# in smaller batches, and the run says and writes what a run without the
# limit does.
#
#   open_file_limit_test.sh KVX MAKE_MANY_MODELS
set -uo pipefail
kvx=$(realpath "$1") make_models=$(realpath "$2")
source "$(dirname "$0")/shell_kit.sh"
scratch_folder open-file-limit
made_models "$scratch/m" 500
cd "$scratch" || exit 2

# Runs kvx with its arguments under the limit LIMIT, with only the
# standard streams open (a test runner may leave others open to its
# tests), so that the limit means the same everywhere.
#   limited LIMIT ARGS...
limited() {
    local limit=$1 fd
    shift
    for fd in /proc/$BASHPID/fd/*; do
        fd=${fd##*/}
        ((fd > 2)) && eval "exec $fd>&-"
    done
    ulimit -n "$limit" && exec "$kvx" "$@"
}

# The lines less the time each model took, which differs run to run.
untimed() { sed -E 's/[0-9]+ ms -> /N ms -> /' "$1"; }

# The run without a limit, to compare with.
"$kvx" sequence m -d o -j 8 >expected.out 2>expected.err
expected=$?
untimed expected.out >expected.untimed
(($(grep -c ' -> o/' expected.out) > 0)) || fail "no model written without a limit"

# 64 leaves room for a few outputs at a time; 20 for one, beside the
# inputs the eight jobs read.
for limit in 64 20; do
    for jobs in 1 8; do
        what="ulimit -n $limit, -j $jobs"
        rm -rf o
        (limited "$limit" sequence m -d o -j "$jobs") >out 2>err
        status=$?
        ((status == expected)) || fail "$what: exit status $status, not $expected"
        grep -q 'Too many open files' err && fail "$what: $(grep -m1 'Too many open files' err)"
        untimed out >out.untimed
        cmp -s out.untimed expected.untimed ||
            fail "$what: standard output differs: $(diff out.untimed expected.untimed | head -3)"
        cmp -s err expected.err || fail "$what: standard error differs: $(diff err expected.err | head -3)"
        named=$(cat out err | grep -o 'm/M[0-9]*\.KVX' | sort -u | wc -l)
        ((named == 500)) || fail "$what: $named of 500 models named"
        written=$(grep -c ' -> o/' out)
        files=$(find o -type f ! -name '*.tmp-*' | wc -l)
        ((files == written)) || fail "$what: $written lines say written, $files files"
        leftovers=$(find o -name '*.tmp-*' | wc -l)
        ((leftovers == 0)) || fail "$what: $leftovers temporaries left"
        echo "$what: status $status, $written written"
    done
done

# Limits too small for the jobs asked: the jobs fall back, said in one
# line, and no model fails for the descriptors the run holds; at the
# smallest limit that can work (5: standard streams, a folder and a file).
for limit in 12 10 5; do
    for jobs in 15 8 1; do
        what="ulimit -n $limit, -j $jobs"
        rm -rf o
        # Opened before the limit: the shell needs descriptors of its own to redirect.
        (limited "$limit" sequence m -d o -j "$jobs") >out 2>err
        status=$?
        ((status == expected)) || fail "$what: exit status $status, not $expected"
        grep -q 'Too many open files' err && fail "$what: $(grep -m1 'Too many open files' err)"
        said=$(grep -c '^kvx: -j .*: the open-file limit leaves room for' err)
        ((said == (jobs > 1 ? 1 : 0))) || fail "$what: the fall-back said $said times"
        grep -v '^kvx: -j .*: the open-file limit leaves room for' err >err.rest
        cmp -s err.rest expected.err || fail "$what: standard error differs: $(diff err.rest expected.err | head -3)"
        untimed out >out.untimed
        cmp -s out.untimed expected.untimed || fail "$what: standard output differs"
        echo "$what: status $status, $(grep -c ' -> o/' out) written"
    done
done

((failures == 0))
