#!/usr/bin/env bash
# kvx and kvxseq on a FAT file system, made in an image of the test's own
# and mounted by the kernel or else through FUSE (fusefat): names that
# differ in case alone are one name there, and no file's mode or owner can
# be set.
#
#   fat_folder_test.sh KVX KVXSEQ SAMPLES
set -uo pipefail
kvx=$(realpath "$1") kvxseq=$(realpath "$2") samples=$(realpath "$3")
source "$(dirname "$0")/shell_kit.sh"
scratch_folder fat-folder
cd "$scratch" || exit 2
if ! command -v mkfs.vfat >/dev/null; then
    echo "not on this system: mkfs.vfat (dosfstools), to make a FAT image"
    exit 77
fi
truncate -s 64M fat.img && mkfs.vfat fat.img >/dev/null || exit 2
mkdir fat
unmount=()
if mount -o loop fat.img fat 2>/dev/null; then
    unmount=(umount fat)
elif command -v fusefat >/dev/null && fusefat -o rw+ fat.img fat >/dev/null 2>&1; then
    unmount=(fusermount -u fat)
else
    echo "not on this system: a FAT mount (neither the kernel's loop mount nor fusefat works here)"
    exit 77
fi
trap '"${unmount[@]}"; rm -rf "$scratch"' EXIT
echo "FAT image mounted with: ${unmount[*]}"
mkdir x y
cp "$samples/CUBE.KVX" x/m.kvx
cp "$samples/CUBE.KVX" y/M.KVX

# Two outputs one name on FAT: refused before anything is written, into a
# folder that is there, one still to be made, and onto files already there.
for out in fat/out fat/new/out fat/there; do
    [[ $out == fat/out ]] && mkdir fat/out
    if [[ $out == fat/there ]]; then
        mkdir fat/there && cp "$samples/CUBE.KVX" fat/there/m.kvx
    fi
    "$kvx" sequence x/m.kvx y/M.KVX -d "$out" >out.txt 2>err.txt
    status=$?
    ((status == 2)) || fail "-d $out: exit status $status, not 2: $(cat out.txt err.txt)"
    grep -q "^kvx: y/M.KVX: its output $out/M.KVX and the output $out/m.kvx of x/m.kvx are one name in .*, which does not tell case apart; nothing written$" err.txt ||
        fail "-d $out: said $(cat err.txt)"
    leftovers=$(find fat -name '*.tmp-*' | wc -l)
    ((leftovers == 0)) || fail "-d $out: $leftovers temporaries left"
done
[[ -e fat/out/m.kvx || -e fat/new ]] && fail "-d: something was written"
cmp -s fat/there/m.kvx "$samples/CUBE.KVX" || fail "-d fat/there: the file there was changed"
# An output that FAT takes for an input, named otherwise but for case.
cp "$samples/CUBE.KVX" fat/IN.KVX
"$kvx" sequence fat/IN.KVX -o fat/in.kvx >out.txt 2>err.txt
status=$?
((status == 2)) || fail "-o fat/in.kvx of fat/IN.KVX: exit status $status, not 2"
[[ $(cat err.txt) == "kvx: fat/IN.KVX: its output fat/in.kvx is the input fat/IN.KVX (--in-place replaces a model itself); nothing written" ]] ||
    fail "-o fat/in.kvx of fat/IN.KVX: said $(cat err.txt)"
cmp -s fat/IN.KVX "$samples/CUBE.KVX" || fail "-o fat/in.kvx: the input was changed"
rm fat/IN.KVX
# The same names on a folder that tells case apart are two files.
"$kvx" sequence x/m.kvx y/M.KVX -d apart -q || fail "-d apart: exit status $?"
[[ -f apart/m.kvx && -f apart/M.KVX ]] || fail "-d apart: not both written"

# Replacing files where no mode can be set: kvxseq a second time, -o onto
# a file there and --in-place, each replaced with no failure.
cp "$samples/CUBE.KVX" fat/M.KVX
for run in 1 2; do
    (cd fat && printf 'M.KVX\n' | "$kvxseq") >dialogue.txt
    [[ $(tail -n 1 dialogue.txt) == "Writing file..." ]] ||
        fail "kvxseq run $run on FAT: $(tail -n 1 dialogue.txt)"
done
"$kvx" sequence fat/M.KVX -o fat/OUTPUT.KVX -q 2>err.txt || fail "-o onto a FAT file: $(cat err.txt)"
cmp -s fat/OUTPUT.KVX apart/M.KVX || fail "-o onto a FAT file: not the sequenced model"
"$kvx" sequence fat/M.KVX --in-place -q 2>err.txt || fail "--in-place on FAT: $(cat err.txt)"
cmp -s fat/M.KVX apart/M.KVX || fail "--in-place on FAT: not the sequenced model"
grep -v "permissions .* could not be kept: the file system does not set them" err.txt | grep -q . &&
    fail "--in-place on FAT: said $(cat err.txt)"
leftovers=$(find fat -name '*.tmp-*' | wc -l)
((leftovers == 0)) || fail "$leftovers temporaries left on FAT"
echo "FAT: case refusals, replacements by kvx and kvxseq checked"
((failures == 0))
