#!/bin/sh
# The program, its metainfo, its manual page and its package all carry the project's version.
set -eu
program=$1 version=$2 metainfo=$3 manual=$4 cpack=$5
fail() { echo "$*" >&2; exit 1; }

said=$("$program" --version)
[ "$said" = "Ferrily $version" ] || fail "--version says '$said', not 'Ferrily $version'"
grep -q "<release version=\"$version\"" "$metainfo" || fail "metainfo's release is not $version"
grep -q "\"Ferrily $version\"" "$manual" || fail "the manual page is not for $version"
grep -q "set(CPACK_PACKAGE_VERSION \"$version\")" "$cpack" || fail "the package is not $version"
echo "all say $version"
