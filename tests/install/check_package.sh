#!/usr/bin/env bash
# Checks the Debian package: its name and version, the files it installs, its dependencies,
# lintian, and that the packaged program, unpacked into a temporary root, runs and renders.
#   tests/install/check_package.sh DEB
set -euo pipefail
deb=${1:?usage: check_package.sh DEB}
[ -f "$deb" ] || { echo "check-package: $deb is not a file" >&2; exit 2; }
failures=0
fail() { echo "check-package: $*" >&2; failures=$((failures + 1)); }

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dpkg-deb -x "$deb" "$root"
program=$root/usr/bin/tirelo-widgets
desktop_program=$root/usr/libexec/tirelo-widgets/tirelo-widgets-desktop
commands=$root/usr/libexec/tirelo-widgets/tirelo-widgets-commands.so

# The file name carries the version the program reports, which is the CMake project's.
version=$("$program" --version | awk '{ print $2 }')
expected=tirelo-widgets_${version}_$(dpkg --print-architecture).deb
[ "$(basename "$deb")" = "$expected" ] || fail "named $(basename "$deb"), expected $expected"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "Version is not $version"

for path in usr/bin/tirelo-widgets usr/libexec/tirelo-widgets/tirelo-widgets-desktop \
    usr/libexec/tirelo-widgets/tirelo-widgets-commands.so usr/share/man/man1/tirelo-widgets.1.gz \
    usr/share/bash-completion/completions/tirelo-widgets \
    usr/share/zsh/vendor-completions/_tirelo-widgets \
    usr/share/fish/vendor_completions.d/tirelo-widgets.fish \
    etc/xdg/autostart/tirelo-widgets.desktop \
    usr/lib/systemd/user/tirelo-widgets-desktop.service \
    usr/lib/systemd/user/tirelo-widgets-watch.service \
    usr/share/doc/tirelo-widgets/copyright usr/share/doc/tirelo-widgets/changelog.gz \
    usr/share/gnome-shell/extensions/tirelo-widgets@tirelo/extension.js \
    usr/share/gnome-shell/extensions/tirelo-widgets@tirelo/metadata.json; do
  [ -f "$root/$path" ] || fail "$path is missing"
done
zcat "$root/usr/share/man/man1/tirelo-widgets.1.gz" | grep -q '^\.SS desktop' ||
  fail "the man page does not describe desktop"
grep -qx 'Exec=tirelo-widgets desktop' "$root/etc/xdg/autostart/tirelo-widgets.desktop" ||
  fail "the autostart entry does not start tirelo-widgets desktop"

# Dependencies: the fonts, and the libraries the program links as dpkg-shlibdeps names them.
depends=$(dpkg-deb -f "$deb" Depends)
required=(fonts-inter fonts-noto-core fonts-noto-ui-core fonts-noto-cjk fonts-noto-color-emoji libcairo2)
readelf -d "$desktop_program" | grep -q 'libgtk-3\.so' && required+=(libgtk-3-0)
# The drawing commands never load the desktop toolkit: only the desktop host links it.
readelf -d "$commands" | grep -q 'libgtk-3\.so' && fail "the commands module links GTK"
# The program's front loads the C library alone: `desktop` starts without the drawing libraries.
needed=$(readelf -d "$program" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | tr '\n' ' ')
[ "$needed" = "libc.so.6 " ] || fail "tirelo-widgets links more than the C library: $needed"
# Text is shaped and drawn without Pango.
readelf -d "$commands" "$desktop_program" | grep -q 'libpango' && fail "a program links Pango"
for name in "${required[@]}"; do
  [[ ", $depends," == *", $name "* || ", $depends," == *", $name,"* ]] ||
    fail "Depends lacks $name: $depends"
done

# lintian exits non-zero on any error.
lintian --tag-display-limit 0 "$deb" >&2 || fail "lintian reports errors"

# The unpacked program draws all three widgets as PNGs.
"$program" render --request snapshot --out "$root/out" >/dev/null || fail "render failed"
for widget in reste-a-vivre budget a-venir; do
  head -c 8 "$root/out/$widget.png" 2>/dev/null | grep -q PNG || fail "$widget.png was not drawn"
done

# `desktop` starts the packaged desktop host, which answers for itself.
"$program" desktop --help | grep -q -- '--click-through' || fail "desktop does not start its host"

[ $failures -eq 0 ] || exit 1
echo "check-package: $(basename "$deb") holds and runs what it should"
