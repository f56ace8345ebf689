#!/usr/bin/env bash
# Validates an LV2 bundle's metadata against the installed LV2 schema bundles with lv2_validate and
# fails on any error beyond the few that the framework's generated metadata carries by itself.
#
# Usage: validate_lv2_bundle.sh <lv2_validate> <bundle folder> <plug-in URI> [extra .ttl files...]
set -euo pipefail

validator="$1"
bundle="$2"
uri="$3"
shift 3

if [ ! -x "$validator" ]; then
    echo "lv2_validate not found (Debian package lv2-dev; scripts/setup.sh installs it)"
    exit 1
fi

if [ ! -f "$bundle/manifest.ttl" ]; then
    echo "no manifest.ttl in $bundle"
    exit 1
fi

# lv2_validate passes its arguments on unquoted and the bundle's name has a space, so it is given
# plain file names from inside the bundle, and extra files from a scratch folder.
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
files=()
for extra in "$@"; do
    cp "$extra" "$scratch/extra${#files[@]}.ttl"
    files+=("$scratch/extra${#files[@]}.ttl")
done

cd "$bundle"
shopt -s nullglob
files=(*.ttl "${files[@]}")

# Its exit status says only whether anything at all was found; the allow-list decides below.
output="$("$validator" "${files[@]}" 2>&1)" || true

if ! grep -qE '^Found [0-9]+ errors among [0-9]+ files' <<<"$output"; then
    echo "$output"
    echo "lv2_validate did not finish"
    exit 1
fi

u="$(sed 's/[][\.*^$(){}+?|]/\\&/g' <<<"$uri")"
lv2="http://lv2plug\\.in/ns"

allowed=(
    # Every parameter is written as an lv2:Parameter, set through patch messages rather than a
    # control port, yet keeps the port-only properties of a control port: its group (a band's, or the
    # side-chain choices') and the enumeration and toggled flags of choices and switches.
    "^error: Subject not in domain <$lv2/lv2core#Port> \| $u:[a-z0-9_]+ \| $lv2/ext/port-groups#group \| $u:paramgroup_(band[1-8]|sidechain)$"
    "^error: Subject not in domain <$lv2/lv2core#Port> \| $u:[a-z0-9_]+ \| $lv2/lv2core#portProperty \| $lv2/lv2core#(enumeration|toggled)$"
    # The editor's description lists the ui:noUserResize feature as extension data and the
    # opts:interface extension data as an optional feature.
    "^error: Object not in range <$lv2/lv2core#ExtensionData> \| $u:UI \| $lv2/lv2core#extensionData \| $lv2/extensions/ui#noUserResize$"
    "^error: Object not in range <$lv2/lv2core#Feature> \| $u:UI \| $lv2/lv2core#optionalFeature \| $lv2/ext/options#interface$"
)

# One line per report: the message, then subject, predicate and object, joined by " | ".
records="$(awk '
    /^Skipping file |^Found [0-9]+ errors / { next }
    /^[^ \t]/ { if (record != "") print record; record = $0; next }
    NF { sub(/^[ \t]+/, ""); record = record " | " $0 }
    END { if (record != "") print record }' <<<"$output")"

unlisted=0
listed=0
while IFS= read -r record; do
    [ -n "$record" ] || continue
    if [[ "$record" != error* ]]; then
        echo "note: $record"
        continue
    fi
    match=no
    for pattern in "${allowed[@]}"; do
        if grep -qE "$pattern" <<<"$record"; then
            match=yes
            break
        fi
    done
    if [ "$match" = yes ]; then
        listed=$((listed + 1))
    else
        unlisted=$((unlisted + 1))
        echo "$record"
    fi
done <<<"$records"

echo "$(grep -E '^Found [0-9]+ errors' <<<"$output"); $listed on the allow-list"

if [ "$unlisted" -gt 0 ]; then
    echo "$unlisted error(s) beyond the allow-list"
    exit 1
fi
