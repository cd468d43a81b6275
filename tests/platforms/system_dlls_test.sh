#!/usr/bin/env bash
# The Windows programs run on a bare Windows: every DLL they import is one
# that Windows itself provides (no libstdc++, libgcc or winpthread DLL).
# Usage: system_dlls_test.sh OBJDUMP PROGRAM.exe...
set -euo pipefail
objdump=$1
shift
status=0
for program in "$@"; do
    imports=$("$objdump" -p "$program" | sed -n 's/^[[:space:]]*DLL Name: //p')
    if [ -z "$imports" ]; then
        echo "FAIL: $program: no imported DLLs found: not a Windows program?"
        status=1
    fi
    while read -r dll; do
        [ -z "$dll" ] && continue
        case "${dll,,}" in
            kernel32.dll | msvcrt.dll | shell32.dll | user32.dll | advapi32.dll | api-ms-win-*.dll) ;;
            *)
                echo "FAIL: $(basename "$program") needs $dll, which Windows does not provide"
                status=1
                ;;
        esac
    done <<<"$imports"
    echo "$(basename "$program"): imports $(tr '\n' ' ' <<<"$imports")"
done
exit $status
