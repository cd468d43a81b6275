#!/usr/bin/env bash
# The order of the system calls that make kvx's outputs durable, recorded
# with strace -f: for each output its data flushed before its rename, the
# rename before its folder's flush, the flush before the line that says
# the output was written. With one job and with many, into a folder that
# is there and into folders that kvx makes, each flushed to its parent.
#
#   durable_order_test.sh KVX MAKE_MANY_MODELS CHECKER
set -uo pipefail
kvx=$(realpath "$1") make_models=$(realpath "$2") checker=$(realpath "$3")
source "$(dirname "$0")/shell_kit.sh"
scratch_folder durable-order
cd "$scratch" || exit 2
if ! command -v strace >/dev/null || ! strace -f -o probe true >probe.out 2>&1; then
    echo "not on this system: strace, or tracing is not allowed here"
    exit 77
fi
made_models m 60
for jobs in 1 4; do
    for out in out made/sub/out; do
        rm -rf out made
        [[ $out == out ]] && mkdir out
        strace -f -y -s 300 \
            -e trace=write,fsync,fdatasync,syncfs,rename,renameat,renameat2,mkdir,mkdirat \
            -o trace "$kvx" sequence m -d "$out" -j "$jobs" >lines 2>err
        echo "-j $jobs -d $out: $(python3 "$checker" trace "$out")" || true
        python3 "$checker" trace "$out" >check.out || failures=$((failures + 1))
    done
done
((failures == 0))
