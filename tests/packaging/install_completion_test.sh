#!/usr/bin/env bash
# make install PREFIX=...: kvx's completions land where the shells of that
# prefix look, and each shell finds kvx's there. zsh searches
# PREFIX/share/zsh/site-functions (for /usr/local its own default fpath;
# the .deb's /usr/share/zsh/vendor-completions is Debian's zsh's and
# deb_test.sh's), fish PREFIX/share/fish/vendor_completions.d when
# XDG_DATA_DIRS holds PREFIX/share, as a desktop session's does.
# Usage: install_completion_test.sh BUILD
set -euo pipefail
build=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() {
    echo "FAIL: $*"
    exit 1
}
prefix=$scratch/usr/local
cmake --install "$build" --prefix "$prefix" --component programs >"$scratch/install.log" ||
    { cat "$scratch/install.log"; fail "cmake --install failed"; }
[ -f "$prefix/share/zsh/site-functions/_kvx" ] || fail "no share/zsh/site-functions/_kvx: $(cd "$prefix" && find share -path '*zsh*')"
[ -f "$prefix/share/fish/vendor_completions.d/kvx.fish" ] || fail "no share/fish/vendor_completions.d/kvx.fish"
[ -f "$prefix/share/bash-completion/completions/kvx" ] || fail "no share/bash-completion/completions/kvx"
if command -v zsh >/dev/null; then
    # /usr/local's folder stands first in zsh's own fpath; the scratch one here.
    found=$(cd "$scratch" && HOME=$scratch zsh -f -c \
        "fpath=('$prefix/share/zsh/site-functions' \$fpath); autoload -Uz compinit; compinit -u -d ./zcompdump; print -r -- \$_comps[kvx]")
    [ "$found" = _kvx ] || fail "zsh's compinit did not take _kvx from site-functions: '$found'"
    zsh -f -c 'print -rl -- $fpath' | grep -qx '/usr/local/share/zsh/site-functions' ||
        echo "note: this zsh does not search /usr/local/share/zsh/site-functions"
else
    echo "zsh is not installed: its completion was only checked in place"
fi
if command -v fish >/dev/null; then
    # fish loads a command's completion once the command is on the PATH.
    offered=$(PATH=$prefix/bin:$PATH HOME=$scratch XDG_DATA_DIRS="$prefix/share:/usr/share" fish -c 'complete -C "kvx seq"' | cut -f1)
    [ "$offered" = sequence ] || fail "fish did not find kvx's completion: '$offered'"
else
    echo "fish is not installed: its completion was only checked in place"
fi
echo "the completions are where the shells of $prefix look"
