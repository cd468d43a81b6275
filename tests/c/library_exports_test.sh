#!/usr/bin/env bash
# The shared library offers the C interface and nothing else: every symbol
# it exports is a kvx_* call of <kvx/kvx.h>, and each of those is exported;
# on ELF its SONAME is libkvx.so.1.
# Usage: library_exports_test.sh NM_OR_OBJDUMP LIBRARY HEADER
set -euo pipefail
tool=$1
library=$2
header=$3
declared=$(grep -oE '\bkvx_[a-z_]+\(' "$header" | tr -d '(' | sort -u)
case "$library" in
    *.dll)
        exported=$("$tool" -p "$library" | awk '/\[Ordinal\/Name Pointer\] Table/ { on = 1; next }
            on && /^[[:space:]]*\[/ { print $NF; next } on { on = 0 }' | sort -u)
        ;;
    *)
        exported=$("$tool" -D --defined-only "$library" | awk '$2 ~ /^[TDBRVW]$/ { print $3 }' |
            sed 's/@.*//' | grep -v '^KVX_1$' | sort -u)
        soname=$(readelf -d "$library" | sed -n 's/.*SONAME.*\[\(.*\)\]/\1/p')
        if [ "$soname" != libkvx.so.1 ]; then
            echo "FAIL: SONAME is '$soname', not libkvx.so.1"
            exit 1
        fi
        ;;
esac
status=0
if extra=$(comm -13 <(echo "$declared") <(echo "$exported")) && [ -n "$extra" ]; then
    echo "FAIL: exported beyond the interface:" $extra
    status=1
fi
if missing=$(comm -23 <(echo "$declared") <(echo "$exported")) && [ -n "$missing" ]; then
    echo "FAIL: declared but not exported:" $missing
    status=1
fi
echo "$(basename "$library"): $(echo "$exported" | wc -l) symbols, all of them kvx_* calls"
exit $status
