#!/usr/bin/env bash
# scripts/install and scripts/uninstall run against a private home, from the bundles already built:
#   install_test.sh <source dir> <build dir> <host test program> <scratch dir> <LV2 URI> <lv2info> <lv2ls>
# The home already holds another plug-in in each folder and a file in ~/.local/bin, which must outlive
# the uninstall.
set -euo pipefail

source_dir="$1"
build_dir="$2"
host_tests="$3"
scratch="$4"
uri="$5"
lv2info="$6"
lv2ls="$7"

name="Vazizirivez Wellenschnitzer"
home="$scratch/home"

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# The user's own things: another plug-in in each folder and a program of theirs.
rm -rf "$scratch"
mkdir -p "$home/.vst3/Other.vst3/Contents" "$home/.lv2/other.lv2" "$home/.local/bin"
echo "other" > "$home/.vst3/Other.vst3/Contents/marker"
echo "# a bundle that describes nothing" > "$home/.lv2/other.lv2/manifest.ttl"
echo "#!/bin/sh" > "$home/.local/bin/users-own-tool"
(cd "$home" && find . | sort) > "$scratch/before.txt"

# Only HOME points into the scratch folder; XDG_DATA_HOME is dropped so the menu entry goes there too.
in_home() { env -u XDG_DATA_HOME HOME="$home" "$@"; }

echo "== install"
in_home BUILD_DIR="$build_dir" "$source_dir/scripts/install" --no-build

vst3="$home/.vst3/$name.vst3"
lv2="$home/.lv2/$name.lv2"
app="$home/.local/bin/vazizirivez-wellenschnitzer"
desktop="$home/.local/share/applications/vazizirivez-wellenschnitzer.desktop"
icon="$home/.local/share/icons/hicolor/scalable/apps/vazizirivez-wellenschnitzer.svg"

# Where hosts look: the VST3 module in the bundle's folder for this architecture, the LV2 bundle
# with its manifest, binary and editor description.
[ -f "$vst3/Contents/x86_64-linux/$name.so" ] || fail "no VST3 module in $vst3"
[ -f "$lv2/manifest.ttl" ] || fail "no manifest.ttl in $lv2"
[ -f "$lv2/lib$name.so" ] || fail "no LV2 binary in $lv2"
[ -x "$app" ] || fail "the app is not at $app"
[ -f "$icon" ] || fail "no icon at $icon"
grep -qx "Exec=\"$app\"" "$desktop" || fail "the menu entry does not start $app"
if command -v desktop-file-validate > /dev/null; then desktop-file-validate "$desktop"; fi

# Installing again replaces the bundles and leaves no copy beside them.
in_home BUILD_DIR="$build_dir" "$source_dir/scripts/install" --no-build > /dev/null
[ ! -e "$vst3.new" ] && [ ! -e "$lv2.new" ] || fail "a second install left a copy behind"

echo "== lilv, as LV2 hosts read the user's folder"
listed="$(LV2_PATH="$home/.lv2" "$lv2ls")"
[ "$listed" = "$uri" ] || fail "lv2ls lists '$listed' instead of $uri"
info="$(LV2_PATH="$home/.lv2" "$lv2info" "$uri")"
grep -q "Name:  *$name" <<< "$info" || fail "lv2info does not name the plug-in"
# The editor is an X11 window: a host needs X11 UI support to open it.
grep -q "http://lv2plug.in/ns/extensions/ui#X11UI" <<< "$info" || fail "lv2info shows no X11 editor"

echo "== the framework's hosting scans the default folders and loads both formats"
# The program lists these tests only when told what to expect, so make sure both ran.
run_host() {
    local output
    output="$(in_home WELLENSCHNITZER_INSTALLED="$1" "$host_tests" --gtest_filter='InstalledPlugin.*' 2>&1)" ||
        { echo "$output"; fail "the host found or loaded something it should not ($1)"; }
    echo "$output" | grep -v "^lilv\|^error: failed to open"
    grep -q "^\[  PASSED  \] 2 tests\." <<< "$output" || fail "the host checks did not run ($1)"
}
run_host present

echo "== uninstall"
in_home "$source_dir/scripts/uninstall"

# Exactly the user's own things are left, the folders install had to make are gone.
(cd "$home" && find . | sort) > "$scratch/after.txt"
leftover="$(comm -13 "$scratch/before.txt" "$scratch/after.txt")"
[ -z "$leftover" ] || fail "uninstall left behind: $leftover"
missing="$(comm -23 "$scratch/before.txt" "$scratch/after.txt")"
[ -z "$missing" ] || fail "uninstall removed the user's own files: $missing"

listed="$(LV2_PATH="$home/.lv2" "$lv2ls")"
[ -z "$listed" ] || fail "lv2ls still lists '$listed'"
run_host absent

# Nothing to remove is not an error.
in_home "$source_dir/scripts/uninstall" | grep -q "Nothing of $name was installed" ||
    fail "a second uninstall does not say that nothing was there"

echo "== passed"
