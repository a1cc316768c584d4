#!/bin/sh
# Makes the Debian package as `cpack -G DEB` in the build directory does,
# and looks into it with dpkg-deb: its fields, both programs (stripped, and
# the unpacked dorvant and kalder run and print the project's version),
# their manual pages, the bash completion and the copyright notes.
# Exits 77 (skipped) where cpack or dpkg-deb is missing.
#   sh tests/package_test.sh BUILD_DIR VERSION
set -u
build=$1
version=$2
for tool in cpack dpkg-deb; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "skipped: $tool is not installed (Debian: apt-get install dpkg cmake)" >&2
    exit 77
  fi
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
fail() { echo "FAIL: $*" >&2; status=1; }

# The package is made in a directory of its own, so that runs of this test
# and the build directory do not share its working files.
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" \
  >"$work/cpack.log" 2>&1 || { cat "$work/cpack.log" >&2; exit 1; }
set -- "$work"/out/*.deb
[ $# -eq 1 ] && [ -f "$1" ] || { echo "FAIL: cpack made no one .deb: $*" >&2; exit 1; }
deb=$1

[ "$(dpkg-deb -f "$deb" Package)" = dorvant ] || fail "Package is not dorvant"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "Version is not $version"
[ -n "$(dpkg-deb -f "$deb" Architecture)" ] || fail "no Architecture"

dpkg-deb -x "$deb" "$work/root" || { echo "FAIL: dpkg-deb -x" >&2; exit 1; }
root=$work/root/usr
for file in share/man/man1/dorvant.1 share/man/man1/kalder.1 \
    share/bash-completion/completions/dorvant \
    share/bash-completion/completions/kalder share/doc/dorvant/copyright; do
  [ -f "$root/$file" ] || fail "/usr/$file not in the package"
done
for program in dorvant kalder; do
  [ -x "$root/bin/$program" ] || { fail "/usr/bin/$program not in the package"; continue; }
  if readelf -S "$root/bin/$program" | grep -Eq '\.debug_|\.symtab'; then
    fail "/usr/bin/$program is not stripped"
  fi
  shown=$("$root/bin/$program" --version)
  [ "$shown" = "$program $version" ] ||
    fail "the packaged $program --version says '$shown'"
done
# Depends names the C library exactly when a packaged program loads it:
# both programs are linked statically unless DORVANT_STATIC is off.
dynamic=no
for program in dorvant kalder; do
  if readelf -d "$root/bin/$program" 2>/dev/null | grep -q 'NEEDED.*libc\.so'; then
    dynamic=yes
  fi
done
depends=$(dpkg-deb -f "$deb" Depends)
if [ "$dynamic" = yes ]; then
  echo "$depends" | grep -q libc6 || fail "Depends does not name libc6"
else
  [ -z "$depends" ] || fail "Depends names '$depends' for static programs"
fi
grep -q 'the DORVANT developers' "$root/share/doc/dorvant/copyright" ||
  fail "copyright lacks the project's note"
grep -q 'Kevin Atkinson' "$root/share/doc/dorvant/copyright" ||
  fail "copyright lacks the word list's notice"
# dpkg installs it: here into a root and a package database of its own, so
# that the system is left alone (and the libraries it depends on, which
# that database does not hold, are not asked for).
if [ "$(id -u)" -eq 0 ]; then
  mkdir -p "$work/sys/var/lib/dpkg/info" "$work/sys/var/lib/dpkg/updates"
  : > "$work/sys/var/lib/dpkg/status"
  if dpkg --root="$work/sys" --force-depends --force-script-chrootless \
      -i "$deb" >"$work/dpkg.log" 2>&1; then
    dpkg --root="$work/sys" -s dorvant | grep -qx 'Status: install ok installed' ||
      fail "dpkg does not list dorvant as installed"
    shown=$("$work/sys/usr/bin/dorvant" --version)
    [ "$shown" = "dorvant $version" ] ||
      fail "the installed dorvant --version says '$shown'"
  else
    cat "$work/dpkg.log" >&2
    fail "dpkg -i"
  fi
else
  echo "not root: dpkg -i not tried" >&2
fi
# Nothing outside /usr, and nothing of the build (tests, libraries).
stray=$(dpkg-deb -c "$deb" | awk '{print $6}' | grep -v -e '^\./usr/' -e '^\./$')
[ -z "$stray" ] || fail "outside /usr in the package: $stray"
exit $status
