#!/bin/sh
# The licence is said alike wherever a user or a tool reads it: the repository's LICENSE, the
# metainfo the software centres show and the package's copyright file.
set -eu
licence=$1 metainfo=$2 copyright=$3

head -n 2 "$licence" | grep -q 'GNU GENERAL PUBLIC LICENSE' &&
    grep -q '^ *Version 3, 29 June 2007' "$licence" ||
    { echo "LICENSE is not the GPL version 3" >&2; exit 1; }
grep -q '<project_license>GPL-3.0-or-later</project_license>' "$metainfo" ||
    { echo "the metainfo does not say GPL-3.0-or-later" >&2; exit 1; }
awk '/^Files: \*$/ { files = 1; next } files && /^License:/ { print $2; exit }' "$copyright" |
    grep -qx 'GPL-3.0+' || { echo "the copyright file does not say GPL-3.0+ for Ferrily" >&2; exit 1; }
if grep -qi 'proprietary\|all rights reserved' "$metainfo" "$copyright"; then
    echo "a proprietary licence is still named" >&2
    exit 1
fi
