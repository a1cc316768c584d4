#!/bin/sh
# Installs the build into a fresh prefix as `cmake --install BUILD --strip`
# does and checks what a user gets: both programs stripped and printing the
# project's version, the manual pages under share/man/man1 with that
# version, the bash completion where bash-completion looks for it, and the
# copyright notes.
#   sh tests/install_test.sh BUILD_DIR VERSION
set -u
build=$1
version=$2
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
status=0
fail() { echo "FAIL: $*" >&2; status=1; }

cmake --install "$build" --prefix "$prefix" --strip >/dev/null || {
  echo "FAIL: cmake --install" >&2
  exit 1
}
for file in bin/dorvant bin/kalder share/man/man1/dorvant.1 \
    share/man/man1/kalder.1 share/bash-completion/completions/dorvant \
    share/bash-completion/completions/kalder share/doc/dorvant/copyright \
    share/doc/dorvant/examples/KALDER.ADD \
    share/doc/dorvant/examples/common-english.txt; do
  [ -f "$prefix/$file" ] || fail "$file not installed"
done
for program in dorvant kalder; do
  [ -x "$prefix/bin/$program" ] || { fail "bin/$program"; continue; }
  # Stripped: no debugging information and no symbol table left.
  if readelf -S "$prefix/bin/$program" | grep -Eq '\.debug_|\.symtab'; then
    fail "bin/$program is not stripped"
  fi
  shown=$("$prefix/bin/$program" --version)
  [ "$shown" = "$program $version" ] ||
    fail "$program --version says '$shown', not '$program $version'"
  head -n 1 "$prefix/share/man/man1/$program.1" | grep -qF "\"dorvant $version\"" ||
    fail "$program.1 does not name version $version"
done
# The project's note and the word list's.
grep -q 'the DORVANT developers' "$prefix/share/doc/dorvant/copyright" ||
  fail "copyright lacks the project's note"
grep -q 'Kevin Atkinson' "$prefix/share/doc/dorvant/copyright" ||
  fail "copyright lacks the word list's notice"

# bash-completion loads a command's completion on first use from
# share/bash-completion/completions under each of XDG_DATA_DIRS.
loader=/usr/share/bash-completion/bash_completion
if [ -f "$loader" ]; then
  for program in dorvant kalder; do
    loaded=$(XDG_DATA_DIRS="$prefix/share" bash -c "
      . '$loader'
      __load_completion $program
      complete -p $program" 2>&1)
    case $loaded in
      *"-F _$program $program"*) ;;
      *) fail "bash-completion does not load the installed $program completion: $loaded" ;;
    esac
  done
else
  echo "bash-completion is not installed: its loader not tried" >&2
  [ -z "${CI:-}" ] || fail "bash-completion missing under CI"
fi
exit $status
