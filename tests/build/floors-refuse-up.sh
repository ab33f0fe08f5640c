#!/bin/bash
# floors.sh must fail when an include runs up or sideways: this runs it on a copy of SRC (the
# first argument) with one such include added to each case below, and on the copy as it is.
set -u
src=${1:?usage: floors-refuse-up.sh SRC}
here=$(dirname "$0")
copy=$(mktemp -d)
trap 'rm -rf "$copy"' EXIT
cp -r "$src" "$copy/src"

"$here/floors.sh" "$copy/src" >/dev/null || { echo "floors.sh fails on the sources as they are"; exit 1; }

failed=0
# expect FILE INCLUDE MESSAGE: with INCLUDE added to FILE, floors.sh fails and says MESSAGE.
expect() {
    local file=$1 include=$2 message=$3 out
    cp "$src/$file" "$copy/src/$file"
    echo "#include \"$include\"" >> "$copy/src/$file"
    if out=$("$here/floors.sh" "$copy/src"); then
        echo "$file: floors.sh passed with #include \"$include\""
        failed=1
    elif ! grep -qF -- "$message" <<<"$out"; then
        echo "$file: floors.sh failed without saying \"$message\": $out"
        failed=1
    fi
    cp "$src/$file" "$copy/src/$file"
}
expect core/FileItem.h browser/BrowserState.h "core/FileItem.h:"
expect views/SidebarView.cpp window/BrowserTab.h "includes window/"
expect music/MiniPlayerBar.cpp mail/MailStore.h "beside it, on the same floor"

mkdir "$copy/src/newfolder"
"$here/floors.sh" "$copy/src" | grep -qF "src/newfolder: not in the table of floors" \
    || { echo "floors.sh accepted a folder missing from the table"; failed=1; }
exit $failed
