#!/bin/bash
# Every folder of src/ stands on a floor, and an include runs only down: a file may include
# its own folder and the folders on lower floors, never one on its own floor (a sibling) or
# above. The table of floors is src/README.md's (its rows "| floor | folder | libraries | …"),
# so the check and the page a developer reads cannot drift apart. This check reads SRC (the
# first argument) and fails on
#   - an include of another folder that is not on a lower floor,
#   - a folder of SRC missing from the table, or a row for a folder that is not there,
#   - a row whose libraries are not the ones its CMakeLists.txt adds sources to.
# One awk reads it all: a process per folder or per line is slow on a busy machine.
set -u
src=${1:?usage: floors.sh SRC}
cd "$src" || exit 1

awk '
    FILENAME == "README.md" {
        n = split($0, cell, "|")
        number = cell[2]; gsub(/[[:space:]]/, "", number)
        folder = cell[3]; gsub(/[[:space:]]/, "", folder)
        if (n < 5 || number !~ /^[0-9]+$/) next
        floor[folder] = number; rows++
        count = split(cell[4], names, ",")
        for (i = 1; i <= count; i++) { name = names[i]; gsub(/[[:space:]`]/, "", name); if (name != "") listed[folder, name] = 1 }
        next
    }
    FILENAME == "-" {
        # "folder/" from the folder list, "folder/CMakeLists.txt:target_sources(lib" from the
        # CMake files, "folder/File.h:line:#include "other/..." from the sources.
        if ($0 ~ /^[a-z0-9_]+\/$/) { present[substr($0, 1, length($0) - 1)] = 1; next }
        split($0, parts, ":")
        folder = parts[1]; sub(/\/.*/, "", folder)
        if (parts[1] ~ /\/CMakeLists\.txt$/) { name = parts[2]; sub(/.*\(/, "", name); built[folder, name] = 1; next }
        target = $0; sub(/^[^"]*"/, "", target); sub(/\/.*/, "", target)
        if (target == folder || !(target in floor) || !(folder in floor)) next
        if (floor[target] + 0 < floor[folder] + 0) next
        where = (floor[target] == floor[folder]) ? "beside it, on the same floor" : "above"
        printf "%s:%s: includes %s/ (floor %s), %s: %s/ is on floor %s\n", parts[1], parts[2], target, floor[target], where, folder, floor[folder]
        failed = 1
    }
    END {
        if (rows == 0) { print "README.md: no table of floors"; exit 1 }
        for (folder in present) if (!(folder in floor)) { printf "src/%s: not in the table of floors (src/README.md)\n", folder; failed = 1 }
        for (folder in floor) if (!(folder in present)) { printf "src/README.md: the row for %s names no folder\n", folder; failed = 1 }
        for (key in built) if (!(key in listed)) {
            split(key, k, SUBSEP); printf "src/README.md: %s adds sources to %s, which its row does not name\n", k[1], k[2]; failed = 1
        }
        for (key in listed) if (!(key in built)) {
            split(key, k, SUBSEP); printf "src/README.md: %s names %s, which its CMakeLists.txt adds no source to\n", k[1], k[2]; failed = 1
        }
        exit failed
    }
' README.md - < <(
    ls -d */
    grep -oE '(target_sources|add_library)\([a-z_]+' */CMakeLists.txt
    grep -rnE --include='*.h' --include='*.cpp' '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[a-z]+/' .  | sed 's|^\./||'
)
