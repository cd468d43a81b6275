# What the .deb's and the .zip's tests check of the WebAssembly build's
# files; sourced by each. The build names its folder in $KVX_WEB: when it
# has made the page, the package holds the page and the module as they are
# and kvx view's pages from the unpacked program carry that module; when
# not, the package holds neither and the pages only draw. Needs fail().
#   web_files           the package's names of them, for its file list
#   check_web_files DATA_FOLDER SAMPLES KVX...   (KVX: the command to run it)
web_files() {
    if [ -f "${KVX_WEB:-}/kvx.html" ]; then echo "kvx.html kvx_module.js kvx_module.wasm"; fi
}

check_web_files() {
    local data=$1 samples=$2
    shift 2
    local file
    for file in $(web_files); do
        cmp -s "$KVX_WEB/$file" "$data/$file" || fail "the package's $file is not $KVX_WEB/$file"
    done
    local run
    run=$(mktemp -d)
    cp "$samples/HOUSE.KVX" "$run/"
    # The folder a build tree names would stand in for the install's.
    (cd "$run" && env -u KVX_PAGE_MODULE_DIR "$@" view HOUSE.KVX -o page.html >/dev/null 2>&1)
    local carried
    carried=$(sed -n 's/.*id="kvx-module">\([^<]*\)<\/script>.*/\1/p' "$run/page.html")
    if [ -n "$(web_files)" ]; then
        [ "$carried" = "$(base64 -w0 "$KVX_WEB/kvx_module.js")" ] ||
            fail "kvx view's page does not carry the installed module"
        echo "kvx view's page from the package carries the module installed beside it"
    else
        [ -f "$run/page.html" ] && [ -z "$carried" ] ||
            fail "kvx view's page from a package without the module is not one that only draws"
        echo "no web build in ${KVX_WEB:-(none named)}: the package has no page, its kvx view's pages only draw"
    fi
    rm -rf "$run"
}
