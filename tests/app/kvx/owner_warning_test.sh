#!/usr/bin/env bash
# sequence replacing a file of another user: the line saying what of the
# file could not be kept names the output once, and only when the output
# was put in place.
#
#   owner_warning_test.sh KVX MAKE_MANY_MODELS
set -uo pipefail
kvx=$(realpath "$1") make_models=$(realpath "$2")
source "$(dirname "$0")/shell_kit.sh"
# The replaced files belong to root; the run is made as another user.
if [[ $(id -u) != 0 ]]; then
    echo "not as root: the files of another user are made by root"
    exit 77
fi
scratch_folder owner-warning
other_user
made_models "$scratch/g" 1
mv "$scratch/g/M00000.KVX" "$scratch/g/M.KVX"
chmod -R a+rwX "$scratch"
cd "$scratch" || exit 2

# what | folder's mode | file's mode | arguments | status | standard error
cases=(
    "in place|0777|0666|w/M.KVX --in-place|0|kvx: w/M.KVX: its owner (user 0) could not be kept"
    "in place, set-id bits|0777|06666|w/M.KVX --in-place|0|kvx: w/M.KVX: its owner (user 0) could not be kept, nor its set-user-id and set-group-id bits"
    "-d onto another file|0777|0666|g/M.KVX -d w|0|kvx: g/M.KVX: w/M.KVX: its owner (user 0) could not be kept"
    "in place in a sticky folder, not replaced|1777|0666|w/M.KVX --in-place|2|kvx: w/M.KVX: cannot write w/M.KVX: cannot replace the file: Operation not permitted"
)
for c in "${cases[@]}"; do
    IFS='|' read -r what folder_mode file_mode arguments expected_status expected <<<"$c"
    rm -rf w
    mkdir w
    cp g/M.KVX w/M.KVX
    chmod "$folder_mode" w
    chmod "$file_mode" w/M.KVX
    # shellcheck disable=SC2086 # the arguments are words
    "${as_user[@]}" "$kvx" sequence $arguments >out 2>err
    status=$?
    ((status == expected_status)) || fail "$what: exit status $status, not $expected_status"
    [[ $(cat err) == "$expected" ]] || fail "$what: standard error is: $(cat err)"
    owner=$(stat -c %u w/M.KVX)
    if ((expected_status == 0)); then
        ((owner == 54321)) || fail "$what: the file is not replaced"
    else
        ((owner == 0)) || fail "$what: the file is replaced"
    fi
    echo "$what: $(cat err)"
done

((failures == 0))
