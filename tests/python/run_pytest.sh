#!/usr/bin/env bash
# Runs the package's tests with Debian's Python (the one its Blender
# embeds), or says they are skipped where it or its pytest is missing.
# Usage: run_pytest.sh TESTS_FOLDER [PYTEST ARGUMENTS...]
set -euo pipefail
python=${KVX_TEST_PYTHON:-/usr/bin/python3}
if ! [ -x "$python" ] || ! "$python" -c 'import pytest' 2>/dev/null; then
    echo "skipped: $python with pytest (Debian's python3-pytest) is not installed"
    exit 77
fi
folder=$1
shift
# No caches or compiled files left in the source tree.
export PYTHONDONTWRITEBYTECODE=1
exec "$python" -m pytest -q -p no:cacheprovider "$folder" "$@"
