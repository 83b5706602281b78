#!/usr/bin/env bash
# Makes a firmware image for trying the flashing against simulated controllers: SIZE bytes
# (default 65536) whose version field at 0x7014 holds VERSION. The field's four bytes are the
# version's numbers from the last to the first, so the program reads them back as VERSION.
#
#   scripts/make-test-image.sh FILE VERSION [SIZE]
#   e.g. scripts/make-test-image.sh /tmp/images/MHD37_61374.bin 3.1.0.20
set -euo pipefail
if [ $# -lt 2 ]; then
    echo "usage: $0 FILE VERSION [SIZE]" >&2
    exit 2
fi
file=$1
version=$2
size=${3:-65536}
offset=$((0x7014))
# Four decimal numbers 0..255, leading zeros allowed (never read as octal).
if ! [[ "$version" =~ ^([0-9]+)\.([0-9]+)\.([0-9]+)\.([0-9]+)$ ]]; then
    echo "$0: the version is four numbers 0..255 joined by dots, not '$version'" >&2
    exit 2
fi
numbers=()
for n in "${BASH_REMATCH[@]:1}"; do
    n=${n#"${n%%[!0]*}"} # without its leading zeros
    n=${n:-0}
    if [ "${#n}" -gt 3 ] || [ "$n" -gt 255 ]; then
        echo "$0: the version is four numbers 0..255 joined by dots, not '$version'" >&2
        exit 2
    fi
    numbers+=("$n")
done
a=${numbers[0]} b=${numbers[1]} c=${numbers[2]} d=${numbers[3]}
if ! [[ "$size" =~ ^[0-9]+$ ]] || [ "$((10#$size))" -lt $((offset + 4)) ]; then
    echo "$0: an image of $size bytes cannot hold the version field at 0x7014" >&2
    exit 2
fi
# A filler that is not all zeros, then the version field.
mkdir -p "$(dirname "$file")"
head -c "$size" /dev/zero | tr '\0' '\132' >"$file"
printf "$(printf '\\%03o\\%03o\\%03o\\%03o' "$d" "$c" "$b" "$a")" |
    dd of="$file" bs=1 seek="$offset" conv=notrunc status=none
echo "$file: $size bytes, version $a.$b.$c.$d"
