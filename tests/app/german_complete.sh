#!/bin/sh
# Usage: german_complete.sh LUPDATE LRELEASE SOURCE_DIR
# Brings a copy of the German catalogue up to date with the app's sources and fails when lupdate
# warns or lrelease finds a text without a finished translation.
set -eu
lupdate=$1 lrelease=$2 source=$3
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cp "$source/i18n/ferrily_de.ts" "$scratch/ferrily_de.ts"
"$lupdate" -I "$source" "$source/app" -ts "$scratch/ferrily_de.ts" >"$scratch/lupdate.log" 2>&1
cat "$scratch/lupdate.log"
if grep -Eiq 'warning|cannot' "$scratch/lupdate.log"; then
    echo "lupdate could not read every text" >&2
    exit 1
fi
"$lrelease" "$scratch/ferrily_de.ts" -qm "$scratch/ferrily_de.qm" >"$scratch/lrelease.log" 2>&1
cat "$scratch/lrelease.log"
grep -q ' 0 unfinished)' "$scratch/lrelease.log"
if grep -q 'untranslated' "$scratch/lrelease.log"; then
    exit 1
fi
