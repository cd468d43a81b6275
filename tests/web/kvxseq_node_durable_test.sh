#!/usr/bin/env bash
# kvxseq for node makes OUTPUT.KVX durable as kvxseq does: the new file's
# bytes flushed, then put in place, then its folder flushed, seen in the
# system calls each makes (strace), for a new OUTPUT.KVX and a replaced one.
# Usage: kvxseq_node_durable_test.sh NODE KVXSEQ.js LINUX_KVXSEQ SAMPLE.KVX
set -uo pipefail
node=$1
web=$(readlink -f "$2")
linux=$(readlink -f "$3")
sample=$(readlink -f "$4")
if [ ! -f "$web" ]; then
    echo "no $web (make web builds it): skipped"
    exit 77
fi
if ! command -v "$node" >/dev/null 2>&1 || ! command -v strace >/dev/null 2>&1; then
    echo "no node or no strace to run $web under: skipped"
    exit 77
fi
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failed=0
# The flushes and renames a run makes, in order, in words that do not
# depend on descriptors, process numbers or the temporary's random name.
calls() {
    local folder=$1
    sed -n -E 's/^[0-9]+ +//; s/\) += 0$//p' "$folder/../trace" |
        sed -E "s#^f(data)?sync\\([0-9]+<$folder/\\.OUTPUT\\.KVX\\.tmp-[^>]*>\$#flush the new file#;
                s#^f(data)?sync\\([0-9]+<$folder>\$#flush the folder#;
                s#^rename(at2?)?\\(.*\\.OUTPUT\\.KVX\\.tmp-.*\"OUTPUT\\.KVX\".*#put it in place#"
}
expected=$'flush the new file\nput it in place\nflush the folder'
for existing in new replaced; do
    for side in linux web; do
        folder=$scratch/$existing-$side/run
        mkdir -p "$folder"
        folder=$(readlink -f "$folder")
        cp "$sample" "$folder/M.KVX"
        [ "$existing" = new ] || printf 'an earlier run\n' >"$folder/OUTPUT.KVX"
        if [ "$side" = linux ]; then
            program=("$linux")
        else
            program=("$node" "$web")
        fi
        (cd "$folder" && printf 'M.KVX\n' | strace -f -y -o ../trace \
            -e trace=fsync,fdatasync,rename,renameat,renameat2 "${program[@]}" >/dev/null)
        got=$(calls "$folder")
        if [ "$got" != "$expected" ]; then
            echo "$side, $existing OUTPUT.KVX: the calls were:"
            printf '%s\n' "$got"
            failed=$((failed + 1))
        fi
    done
done
echo "$failed runs differ from: $expected" | tr '\n' ';'
echo
[ "$failed" -eq 0 ]
