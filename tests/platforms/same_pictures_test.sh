#!/usr/bin/env bash
# kvx.exe render draws the Linux kvx's pictures: on every sample, as PNG,
# SVG and PDF, plain and with labels (indices, ranks), wide and seen from
# elsewhere, and small, where the captions wrap. PNG: the same size and
# every pixel equal. SVG: well-formed and the same bytes. PDF: readable by
# poppler, the same page size, and the same bytes but for the creation date.
# Usage: same_pictures_test.sh LINUX_BUILD WINDOWS_BUILD SAMPLES EMULATOR...
set -uo pipefail
linux=$1
windows=$2
samples=$3
shift 3
emulator=("$@")
here=$(cd "$(dirname "$0")" && pwd)
if [ ! -x "$linux/kvx" ]; then
    echo "no Linux kvx in $linux to compare with: skipped"
    exit 77
fi
for reader in xmllint pdfinfo python3; do
    if ! command -v "$reader" >/dev/null; then
        echo "no $reader to read the pictures with: skipped"
        exit 77
    fi
done
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export LC_ALL=C.UTF-8
# Each side in a folder of its own, so that the two say the same names.
mkdir -p "$scratch/linux" "$scratch/windows"
cp "$samples"/*.KVX "$scratch/linux/"
cp "$samples"/*.KVX "$scratch/windows/"

# Each case: a name and kvx render's arguments after the model.
cases=(
    "plain|"
    "labels|--labels"
    "ranks|--labels order --yaw 200"
    "wide|--size 1200x300 --yaw 120 --pitch 60 --labels"
    "small|--size 40x30"
)
status=0
compared=0
for model in "$samples"/*.KVX; do
    base=$(basename "$model" .KVX)
    for entry in "${cases[@]}"; do
        name=${entry%%|*}
        read -r -a options <<<"${entry#*|}"
        for format in png svg pdf; do
            picture=$base-$name.$format
            (cd "$scratch/linux" && "$linux/kvx" render "$base.KVX" "${options[@]}" -o "$picture" \
                >"$picture.out" 2>&1)
            echo $? >>"$scratch/linux/$picture.out"
            (cd "$scratch/windows" && "${emulator[@]}" "$windows/kvx.exe" render "$base.KVX" \
                "${options[@]}" -o "$picture" >"$picture.out" 2>&1)
            echo $? >>"$scratch/windows/$picture.out"
            if ! cmp -s "$scratch/linux/$picture.out" "$scratch/windows/$picture.out"; then
                echo "FAIL: $picture: kvx.exe says other things than kvx:"
                diff "$scratch/linux/$picture.out" "$scratch/windows/$picture.out"
                status=1
                continue
            fi
            if [ ! -s "$scratch/linux/$picture" ]; then
                echo "FAIL: $picture: the Linux kvx drew nothing to compare with"
                cat "$scratch/linux/$picture.out"
                status=1
                continue
            fi
            compared=$((compared + 1))
            linux_picture=$scratch/linux/$picture
            windows_picture=$scratch/windows/$picture
            case $format in
                png)
                    result=$(python3 "$here/png_pixels.py" "$linux_picture" "$windows_picture") ||
                        status=1
                    echo "$picture: $result"
                    ;;
                svg)
                    if ! xmllint --noout "$windows_picture"; then
                        echo "FAIL: $picture from kvx.exe is not well-formed XML"
                        status=1
                    elif ! cmp -s "$linux_picture" "$windows_picture"; then
                        echo "FAIL: $picture differs from the Linux one:"
                        diff "$linux_picture" "$windows_picture" | head -n 6 | cut -c1-200
                        status=1
                    else
                        echo "$picture: well-formed, the same bytes"
                    fi
                    ;;
                pdf)
                    pages=$(pdfinfo "$windows_picture" 2>&1 | grep -E '^(Pages|Page size):' | tr -s ' ')
                    if [ -z "$pages" ] || [ "$pages" != "$(pdfinfo "$linux_picture" 2>&1 |
                        grep -E '^(Pages|Page size):' | tr -s ' ')" ]; then
                        echo "FAIL: $picture from kvx.exe: poppler reads '$pages', not the Linux page"
                        pdfinfo "$windows_picture"
                        status=1
                    elif ! cmp -s <(grep -av '/CreationDate' "$linux_picture") \
                        <(grep -av '/CreationDate' "$windows_picture"); then
                        echo "FAIL: $picture differs from the Linux one beyond its creation date"
                        status=1
                    else
                        echo "$picture: $(tr '\n' ' ' <<<"$pages")the same bytes but the date"
                    fi
                    ;;
            esac
        done
    done
done
if [ "$compared" -eq 0 ]; then
    echo "FAIL: no pictures were compared"
    exit 1
fi
[ "$status" -eq 0 ] && echo "same pictures: $compared from each system's kvx"
exit $status
