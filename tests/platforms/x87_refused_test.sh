#!/usr/bin/env bash
# The core refuses to be built for x87 arithmetic: on 32-bit x86 the check
# accepts SSE2 arithmetic and stops a build that evaluates in x87 precision.
# Usage: x87_refused_test.sh CXX CHECK_SOURCE
set -uo pipefail
cxx=$1
source=$2
if ! "$cxx" -std=c++20 -m32 -msse2 -mfpmath=sse -fsyntax-only "$source" 2>/dev/null; then
    echo "this compiler cannot build 32-bit x86 here (g++-multilib): skipped"
    exit 77
fi
if said=$("$cxx" -std=c++20 -m32 -mfpmath=387 -fsyntax-only "$source" 2>&1); then
    echo "FAIL: an x87 build of $source was not refused"
    exit 1
fi
if ! grep -q "FLT_EVAL_METHOD 0" <<<"$said"; then
    echo "FAIL: refused, but not by the check: $said"
    exit 1
fi
echo "x87 refused, SSE2 accepted"
