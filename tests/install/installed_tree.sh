# SPDX-License-Identifier: GPL-3.0-or-later
# Checks of an installed natural-chains, for install_test.sh and package_test.sh to source.
#
#   check_installed_tree PREFIX APP_ID VERSION LIBDIR
#
# PREFIX is where the files went (a temporary --prefix, or usr/ of an unpacked package);
# LIBDIR the library directory below it (lib, or lib/x86_64-linux-gnu in a package).
# Prints what the validators say; returns non-zero after printing "FAIL: ..." for the first
# problem found.

fail() {
  echo "FAIL: $*" >&2
  return 1
}

# The value of KEY in the [Desktop Entry] group of a .desktop file.
desktop_key() {
  awk -F= -v key="$2" '/^\[/ { inside = ($0 == "[Desktop Entry]"); next }
                       inside && $1 == key { sub(/^[^=]*=/, ""); print; exit }' "$1"
}

check_installed_tree() {
  local prefix=$1 id=$2 version=$3 libdir=$4
  local desktop="$prefix/share/applications/$id.desktop"
  local metainfo="$prefix/share/metainfo/$id.metainfo.xml"
  local icon="$prefix/share/icons/hicolor/scalable/apps/$id.svg"
  local icon_sides="16 24 32 48 64 128 256"
  local expected actual side png

  expected=$(printf '%s\n' bin/natural-chains libexec/natural-chains/natural-chains-display-guard \
    "$libdir/natural-chains/natural-chains-wayland.so" \
    "share/applications/$id.desktop" \
    "share/icons/hicolor/scalable/apps/$id.svg" "share/metainfo/$id.metainfo.xml" \
    share/man/man1/natural-chains.1 share/man/ru/man1/natural-chains.1 \
    $(for side in $icon_sides; do echo "share/icons/hicolor/${side}x$side/apps/$id.png"; done) | sort)
  # A package compresses the manual pages and adds its own documents and lintian overrides.
  actual=$(cd "$prefix" && find . \( -type f -o -type l \) -printf '%P\n' | grep -Ev '^share/(doc|lintian)/' |
           sed 's/\.1\.gz$/.1/' | sort)
  [ "$actual" = "$expected" ] ||
    fail "installed files differ from the expected list:$(diff <(echo "$expected") <(echo "$actual") | sed 's/^/\n  /')" || return 1

  [ -x "$prefix/bin/natural-chains" ] || fail "bin/natural-chains is not executable" || return 1
  [ -x "$prefix/libexec/natural-chains/natural-chains-display-guard" ] ||
    fail "libexec/natural-chains/natural-chains-display-guard is not executable" || return 1
  file -b "$prefix/bin/natural-chains" | grep -q '^ELF .* executable' ||
    fail "bin/natural-chains is not an ELF executable: $(file -b "$prefix/bin/natural-chains")" || return 1
  local module
  for module in "$prefix/$libdir"/natural-chains/*.so; do
    file -b "$module" | grep -q '^ELF .* shared object' ||
      fail "$module is not an ELF shared object: $(file -b "$module")" || return 1
  done
  file -b "$icon" | grep -q 'SVG' || fail "the icon is not SVG: $(file -b "$icon")" || return 1
  for side in $icon_sides; do
    png="$prefix/share/icons/hicolor/${side}x$side/apps/$id.png"
    file -b "$png" | grep -q "^PNG image data, $side x $side, 8-bit/color RGBA" ||
      fail "the ${side}x$side icon is not a $side x $side PNG with alpha: $(file -b "$png")" || return 1
  done

  echo "--- desktop-file-validate $desktop"
  desktop-file-validate "$desktop" || fail "desktop-file-validate rejects $id.desktop" || return 1
  # The manual pages render without a warning, in English and Russian.
  local page warnings
  for page in "$prefix"/share/man/man1/natural-chains.1* "$prefix"/share/man/ru/man1/natural-chains.1*; do
    warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$page" 2>&1 >/dev/null)
    [ -z "$warnings" ] || fail "man -l $page warns: $warnings" || return 1
    LC_ALL=C.UTF-8 MANWIDTH=80 man -E UTF-8 -l "$page" 2>/dev/null | grep -q 'xrandr' ||
      fail "$page does not say how to put the mode back" || return 1
  done
  echo "--- appstreamcli validate --pedantic --no-net $metainfo"
  appstreamcli validate --pedantic --no-net "$metainfo" || fail "appstreamcli rejects $id.metainfo.xml" || return 1

  # The pieces name each other: a rename on one side only breaks the menu or the software centre.
  local exec_name icon_name component launchable release
  exec_name=$(desktop_key "$desktop" Exec | awk '{ print $1 }')
  [ "$exec_name" = natural-chains ] || fail "Exec starts with '$exec_name', not the installed natural-chains" || return 1
  icon_name=$(desktop_key "$desktop" Icon)
  [ "$icon_name" = "$id" ] || fail "Icon is '$icon_name', not the installed icon $id" || return 1
  [ "$(desktop_key "$desktop" Categories)" = "Education;Math;" ] || fail "Categories are not Education;Math;" || return 1
  [ -n "$(desktop_key "$desktop" 'Name[ru]')" ] && [ -n "$(desktop_key "$desktop" Name)" ] ||
    fail "the menu entry lacks its Russian or its English name" || return 1
  component=$(sed -n 's:.*<id>\(.*\)</id>.*:\1:p' "$metainfo")
  [ "$component" = "$id" ] || fail "the metainfo's id is '$component', not $id" || return 1
  launchable=$(sed -n 's:.*<launchable type="desktop-id">\(.*\)</launchable>.*:\1:p' "$metainfo")
  [ "$launchable" = "$id.desktop" ] || fail "the metainfo launches '$launchable', not $id.desktop" || return 1
  release=$(grep -o '<release version="[^"]*" date="[0-9-]*"' "$metainfo" | head -n 1 | cut -d'"' -f2)
  [ "$release" = "$version" ] || fail "the newest release in the metainfo is '$release', not the project's $version" || return 1
  grep -q '<content_rating type="oars-' "$metainfo" || fail "the metainfo has no OARS content rating" || return 1
  grep -q '<screenshot type="default">' "$metainfo" || fail "the metainfo has no default screenshot" || return 1
}
