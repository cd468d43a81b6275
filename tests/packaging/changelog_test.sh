#!/usr/bin/env bash
# CHANGELOG.md keeps to "Keep a Changelog": an [Unreleased] section first,
# then the releases newest first, each "## [X.Y.Z] - YYYY-MM-DD" with its
# changes under Added, Changed, Deprecated, Removed, Fixed or Security; the
# newest release is the version project() names.
# Usage: changelog_test.sh CHANGELOG VERSION
set -euo pipefail
changelog=$1
version=$2
fail() {
    echo "FAIL: $changelog: $*"
    exit 1
}
[ "$(head -n1 "$changelog")" = "# Changelog" ] || fail "does not begin with '# Changelog'"
mapfile -t headings < <(grep '^## ' "$changelog")
[ "${headings[0]:-}" = "## [Unreleased]" ] || fail "its first section is '${headings[0]:-}', not [Unreleased]"
[ "${#headings[@]}" -ge 2 ] || fail "names no release"
[[ "${headings[1]}" == "## [$version] - "* ]] ||
    fail "its newest release is '${headings[1]}', not $version (project() in CMakeLists.txt)"
previous=""
for heading in "${headings[@]:1}"; do
    [[ "$heading" =~ ^'## ['([0-9]+)\.([0-9]+)\.([0-9]+)'] - '([0-9]{4}-[0-9]{2}-[0-9]{2})$ ]] ||
        fail "'$heading' is not '## [X.Y.Z] - YYYY-MM-DD'"
    current=$(printf '%05d%05d%05d' "${BASH_REMATCH[1]}" "${BASH_REMATCH[2]}" "${BASH_REMATCH[3]}")
    if [ -n "$previous" ] && [[ ! "$current" < "$previous" ]]; then
        fail "'$heading' is not older than the release above it"
    fi
    previous=$current
done
while IFS= read -r kind; do
    case $kind in
        "### Added" | "### Changed" | "### Deprecated" | "### Removed" | "### Fixed" | "### Security") ;;
        *) fail "'$kind' is not one of Keep a Changelog's kinds of change" ;;
    esac
done < <(grep '^### ' "$changelog")
echo "$changelog: [Unreleased], then $version and $((${#headings[@]} - 2)) older releases"
