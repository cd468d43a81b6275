#!/usr/bin/env bash
# kvxseq's console, one table of cases run over every build given: what is
# typed at the prompt, what each build says on standard output and error,
# its exit status and the files it leaves (OUTPUT.KVX made, replaced, or a
# stale one kept, and no temporary left). The expected bytes are the
# reference build's (the native one), run here on the same case; the
# reference itself is held to what each row is about (a stale OUTPUT.KVX
# kept on failure, replaced on success).
#
# Usage: console_table_test.sh [--all] REFERENCE SAMPLE.KVX BUILD...
# BUILD is NAME=COMMAND, COMMAND split at blanks: "node=node build-web/kvxseq.js",
# "windows=env WINEPREFIX=p wine64 build-windows/kvxseq.exe", "m32=build-m32/kvxseq".
# A build whose program is missing is reported and skipped, or with --all
# fails the test. Status 77 when no build but the reference could run.
set -uo pipefail
all=0
if [ "${1:-}" = --all ]; then
    all=1
    shift
fi
reference=$(readlink -f "$1")
sample=$(readlink -f "$2")
shift 2
if [ ! -x "$reference" ]; then
    echo "no reference kvxseq $reference: skipped"
    exit 77
fi
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export LC_ALL=C.UTF-8

# The table. Each row: its name | what is typed (printf's format) | the
# folder it runs in | what the row holds the reference to | how Windows
# reads what was typed, when by design it reads it otherwise: "as TYPED"
# (it gives the bytes the reference gives for TYPED), "not under wine:
# WHY" where wine cannot show it, else "same".
# Folders: "model" holds M.KVX, a sample, and LONGNAME.KVX, the same model
# under a name of the twelve characters that fit; "stale" adds an
# OUTPUT.KVX of an earlier run; "damaged" has a cut M.KVX and a stale OUTPUT.KVX.
# Outcomes: "fails" (no OUTPUT.KVX made, a stale one kept as it was),
# "writes" (OUTPUT.KVX is the sequenced model, a stale one replaced),
# "refused" (exit status 2, a line on standard error, no file touched).
# A sixth field, when there is one, is where standard output goes instead
# of a pipe: "1<>M.KVX" (onto the model), ">>M.KVX" (appended to it) or
# ">LOG.TXT" (a file of its own, read with the folder's files).
rows=(
    "missing file|NOPE.KVX\n|model|fails|same"
    "empty line|\n|model|fails|same"
    "empty input||model|fails|same"
    "13 or more characters, cut to a name that is there|LONGNAME.KVXYZ\n|model|writes|same"
    "12 characters and the newline|LONGNAME.KVX\n|model|writes|same"
    "13 or more characters, no such name|ABCDEFGHIJKLMNOPQRS\n|model|fails|same"
    "leading blank|  M.KVX\n|model|fails|same"
    # Windows itself drops trailing blanks from a file name; wine, which
    # the tests run under, keeps them, as the other systems do.
    "trailing blanks|M.KVX  \n|model|fails|same"
    "leading and trailing blanks|  M.KVX  \n|model|fails|same"
    "no final newline|M.KVX|model|writes|same"
    "CR LF|M.KVX\r\n|model|fails|as M.KVX\n"
    "a second line|M.KVX\nNOPE.KVX\n|model|writes|same"
    "a second line naming a model|NOPE.KVX\nM.KVX\n|model|fails|same"
    "stale OUTPUT.KVX kept when the file is missing|NOPE.KVX\n|stale|fails|same"
    "stale OUTPUT.KVX kept when the model is damaged|M.KVX\n|damaged|fails|same"
    "stale OUTPUT.KVX replaced on success|M.KVX\n|stale|writes|same"
    # Under wine a standard output redirected to a file is a disk file whose
    # identity cannot be asked (GetFileInformationByHandle fails on it).
    "standard output onto the model typed|M.KVX\n|stale|refused|not under wine: the file cannot be identified|1<>M.KVX"
    "standard output appended to the model typed|M.KVX\n|model|refused|not under wine: the file cannot be identified|>>M.KVX"
    "standard output a file of its own|M.KVX\n|stale|writes|same|>LOG.TXT"
)

setup() {
    local folder=$1 kind=$2
    mkdir -p "$folder"
    cp "$sample" "$folder/M.KVX"
    cp "$sample" "$folder/LONGNAME.KVX"
    case $kind in
    stale) printf 'an OUTPUT.KVX of an earlier run\n' >"$folder/OUTPUT.KVX" ;;
    damaged)
        head -c 100 "$sample" >"$folder/M.KVX"
        printf 'an OUTPUT.KVX of an earlier run\n' >"$folder/OUTPUT.KVX"
        ;;
    esac
}

# run FOLDER TYPED OUT COMMAND...: the dialogue into FOLDER/../out, err,
# status (standard output into the file OUT says, when it is not empty),
# and the folder's names and bytes into FOLDER/../files.
run() {
    local folder=$1 typed=$2 redirect=$3
    shift 3
    case $redirect in
    "") (cd "$folder" && printf "$typed" | "$@" >../out 2>../err) ;;
    "1<>"*) (cd "$folder" && printf "$typed" | "$@" 1<>"${redirect#1<>}" 2>../err) ;;
    ">>"*) (cd "$folder" && printf "$typed" | "$@" >>"${redirect#>>}" 2>../err) ;;
    ">"*) (cd "$folder" && printf "$typed" | "$@" >"${redirect#>}" 2>../err) ;;
    esac
    echo $? >"$folder/../status"
    [ -n "$redirect" ] && : >"$folder/../out"
    (cd "$folder" && for f in * .*; do
        [ -f "$f" ] && echo "$f $(cksum <"$f")"
    done) >"$folder/../files"
}

# The reference's runs, and what each row holds it to.
failed=0
for k in "${!rows[@]}"; do
    IFS='|' read -r name typed kind outcome windows redirect <<<"${rows[$k]}"
    folder=$scratch/reference/$k/run
    setup "$folder" "$kind"
    cp "$folder"/* "$scratch/reference/$k/" 2>/dev/null
    run "$folder" "$typed" "$redirect" "$reference"
    problem=""
    if [ "$outcome" = refused ]; then
        [ "$(cat "$scratch/reference/$k/status")" = 2 ] || problem="exit status not 2"
        [ -s "$scratch/reference/$k/err" ] || problem="$problem; nothing said on standard error"
        for f in "$scratch/reference/$k"/*.KVX; do
            cmp -s "$f" "$folder/$(basename "$f")" || problem="$problem; $(basename "$f") changed"
        done
    elif [ "$(cat "$scratch/reference/$k/status")" != 0 ]; then
        problem="exit status not 0"
    fi
    if [ "$outcome" = refused ]; then
        :
    elif [ "$outcome" = fails ]; then
        if [ -e "$scratch/reference/$k/OUTPUT.KVX" ]; then
            cmp -s "$folder/OUTPUT.KVX" "$scratch/reference/$k/OUTPUT.KVX" ||
                problem="$problem; the stale OUTPUT.KVX was not kept"
        elif [ -e "$folder/OUTPUT.KVX" ]; then
            problem="$problem; OUTPUT.KVX was written"
        fi
    else
        if [ ! -f "$folder/OUTPUT.KVX" ] || cmp -s "$folder/OUTPUT.KVX" "$scratch/reference/$k/OUTPUT.KVX" ||
            ! grep -q '^Writing file\.\.\.$' "$scratch/reference/$k/out" "$folder/LOG.TXT" 2>/dev/null; then
            problem="$problem; no OUTPUT.KVX written"
        fi
    fi
    [ "$(grep -c tmp "$scratch/reference/$k/files")" = 0 ] || problem="$problem; a temporary left"
    if [ -n "$problem" ]; then
        echo "reference, $name: $problem"
        failed=$((failed + 1))
    fi
done

# The reference's bytes for a given typed line (the rows' "as" column).
reference_as() {
    local typed=$1 kind=$2 redirect=$3 folder=$scratch/as/$RANDOM$RANDOM/run
    setup "$folder" "$kind"
    run "$folder" "$typed" "$redirect" "$reference"
    dirname "$folder"
}

ran=0
for build in "$@"; do
    label=${build%%=*}
    read -r -a command <<<"${build#*=}"
    # The words that name files are made absolute: the runs are in folders of their own.
    # A word with a slash that names no file (not a setting such as
    # WINEPREFIX=...) is a program not built yet (build-web/kvxseq.js before
    # make web), though node itself is there.
    program=""
    unbuilt=0
    for w in "${!command[@]}"; do
        if [ -f "${command[$w]}" ]; then
            command[$w]=$(readlink -f "${command[$w]}")
            program=${command[$w]}
        elif [[ "${command[$w]}" == */* && "${command[$w]}" != *=* ]]; then
            unbuilt=1
        fi
    done
    if [ -z "$program" ] || [ "$unbuilt" = 1 ] || ! command -v "${command[0]}" >/dev/null 2>&1; then
        if [ "$all" = 1 ]; then
            echo "$label: cannot run ${build#*=}"
            failed=$((failed + 1))
        else
            echo "$label: not built (${build#*=}): skipped"
        fi
        continue
    fi
    ran=$((ran + 1))
    differ=0
    uncompared=0
    for k in "${!rows[@]}"; do
        IFS='|' read -r name typed kind outcome windows redirect <<<"${rows[$k]}"
        expected=$scratch/reference/$k
        if [ "$label" = windows ] && [ "${windows#not under wine}" != "$windows" ]; then
            echo "windows, $name: $windows"
            uncompared=$((uncompared + 1))
            continue
        fi
        if [ "$label" = windows ] && [ "$windows" != same ]; then
            expected=$(reference_as "${windows#as }" "$kind" "$redirect")
        fi
        folder=$scratch/$label/$k/run
        setup "$folder" "$kind"
        run "$folder" "$typed" "$redirect" "${command[@]}"
        problem=""
        for what in out err status files; do
            cmp -s "$expected/$what" "$scratch/$label/$k/$what" || problem="$problem $what"
        done
        if [ -n "$problem" ]; then
            echo "$label, $name: differs in$problem"
            diff "$expected/out" "$scratch/$label/$k/out" | head -6
            differ=$((differ + 1))
        fi
    done
    echo "$label: ${#rows[@]} cases, $differ differ, $uncompared not compared"
    failed=$((failed + differ))
done
echo "${#rows[@]} cases on $ran builds beside the reference; $failed faults"
[ "$failed" -eq 0 ] || exit 1
[ "$ran" -gt 0 ] || exit 77
