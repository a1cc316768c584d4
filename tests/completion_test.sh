#!/bin/sh
# The bash completion of both programs: each script registers its function
# (complete -p), and the function offers what a table of command lines
# wants: options, commands, drive letters after --drive, file names where
# a file is taken, and nothing where a word is.
#   sh tests/completion_test.sh SOURCE_DIR
set -u
source_dir=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/sub dir"
: > "$work/KALDER.DIC"
: > "$work/KALDER.ADD"
: > "$work/with space.txt"
: > "$work/star*"
cd "$work" || exit 1

status=0
# check PROGRAM EXPECTED WORD... : completes the last WORD of the line
# "PROGRAM WORD..." and compares the offers, sorted, one a line joined by
# spaces, with EXPECTED.
check() {
  program=$1
  expected=$2
  shift 2
  got=$(bash --norc --noprofile -c '
    . "$0" || exit 3
    complete -p "$1" >/dev/null || { echo "not registered"; exit 0; }
    COMP_WORDS=("$@")
    COMP_CWORD=$(($# - 1))
    COMP_LINE="$*"
    COMP_POINT=${#COMP_LINE}
    "_$1"
    printf "%s\n" "${COMPREPLY[@]}" | LC_ALL=C sort | paste -sd " " -
  ' "$source_dir/completion/$program" "$@")
  if [ "$got" != "$expected" ]; then
    echo "FAIL: '$program $*': offered '$got', want '$expected'" >&2
    status=1
  fi
}

check dorvant '--drive --dry-run' dorvant --dr
check dorvant '--drive --dry-run --erase --help --keep --restore --version' dorvant --drive b -
check dorvant '--erase' dorvant --keep --e
check dorvant '--restore' dorvant --re
check dorvant 'A B C D E F G H I J K L M N O P Q R S T U V W X Y Z' dorvant --drive ''
check dorvant 'b' dorvant --erase --drive b
check dorvant 'Q' dorvant --drive Q
check dorvant '' dorvant --drive 1

check kalder 'build check diff list lookup spell stats' kalder ''
check kalder 'lookup' kalder -d KALDER.DIC lo
check kalder 'stats' kalder -d 'with space.txt' st
check kalder '--block-bytes --help --version -d -f -o -q' kalder build -
check kalder '--help --version -a -d -v' kalder -
check kalder '--help --suggest --version -d' kalder spell -
check kalder '--encoding=utf-8 -B -C -H -S -d -i -m -n -p -t' kalder -a -
check kalder 'KALDER.ADD KALDER.DIC' kalder -a -p KA
check kalder 'utf-8' kalder -a -i u
check kalder '' kalder -a -d KALDER.DIC KA
check kalder 'KALDER.ADD KALDER.DIC' kalder -d KA
check kalder 'with space.txt' kalder build -o KALDER.DIC wi
check kalder 'star*' kalder check st
check kalder 'sub dir' kalder diff KALDER.DIC su
check kalder '' kalder lookup KA
check kalder '' kalder build --block-bytes ''
check kalder 'KALDER.ADD KALDER.DIC' kalder build --block-bytes 100 KA
exit $status
