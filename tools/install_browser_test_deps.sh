#!/usr/bin/env bash
# What the browser and glTF validator tests need: node, npm and chromium
# (Debian packages, when their commands are missing) and the pinned node
# packages of tests/browser (npm ci, when they are not installed yet).
# Never fails the build: without them those tests report themselves skipped.
set -uo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
missing=()
command -v node >/dev/null 2>&1 || missing+=(nodejs)
command -v npm >/dev/null 2>&1 || missing+=(npm)
command -v chromium >/dev/null 2>&1 || missing+=(chromium)
if [ ${#missing[@]} -gt 0 ]; then
  bash "$here/tools/install_deps.sh" "${missing[@]}" ||
    echo "Could not install ${missing[*]}: the browser tests will be skipped" >&2
fi
browser="$here/tests/browser"
if command -v npm >/dev/null 2>&1 &&
   { [ ! -d "$browser/node_modules" ] || [ "$browser/package-lock.json" -nt "$browser/node_modules" ]; }; then
  echo "Installing the browser tests' node packages (npm ci in tests/browser)"
  (cd "$browser" && npm ci --no-audit --no-fund --loglevel=error && touch node_modules) ||
    echo "npm ci failed: the browser tests will be skipped" >&2
fi
exit 0
