#!/bin/sh
# Builds the Debian package from this build, unpacks it into an empty root, and runs the program
# found there against the virtual phone, as the program test does for the build's own.
set -eu
cpack=$1 build=$2 program_test=$3

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
"$cpack" --config "$build/CPackConfig.cmake" -B "$scratch/out" > "$scratch/cpack.log" 2>&1 ||
    { cat "$scratch/cpack.log" >&2; exit 1; }
deb=$(ls "$scratch"/out/ferrily_*_amd64.deb)
echo "built $(basename "$deb")"

dpkg-deb -f "$deb" Depends Recommends
dpkg-deb -f "$deb" Depends | grep -q 'libmtp-common' || { echo "no libmtp-common dependency" >&2; exit 1; }
dpkg-deb -f "$deb" Depends | grep -q 'libqt6widgets6' || { echo "no computed Qt dependency" >&2; exit 1; }

root="$scratch/root"
mkdir "$root"
dpkg-deb -x "$deb" "$root"
for path in usr/bin/ferrily usr/share/applications/org.ferrily.Ferrily.desktop \
    usr/share/metainfo/org.ferrily.Ferrily.metainfo.xml \
    usr/share/icons/hicolor/scalable/apps/org.ferrily.Ferrily.svg \
    usr/share/icons/hicolor/16x16/apps/org.ferrily.Ferrily.png \
    usr/share/icons/hicolor/512x512/apps/org.ferrily.Ferrily.png \
    usr/share/man/man1/ferrily.1.gz usr/share/ferrily/resources/Connect.wav; do
    [ -e "$root/$path" ] || { echo "the package lacks $path" >&2; exit 1; }
done
ls "$root"/usr/lib/*/ferrily/libmtp.so.9 "$root"/usr/lib/ferrily/libmtp.so.9 2>/dev/null | grep -q . ||
    { echo "the package lacks its libmtp" >&2; exit 1; }
if file "$root/usr/bin/ferrily" | grep -q 'not stripped'; then
    echo "the program is not stripped" >&2
    exit 1
fi

if command -v lintian > /dev/null; then
    lintian --fail-on error "$deb" || { echo "lintian found errors" >&2; exit 1; }
fi

FERRILY_INSTALLED_PROGRAM="$root/usr/bin/ferrily" "$program_test" \
    --gtest_filter='Program.ConnectsByItselfAndReceivesTheWaitingShare'
