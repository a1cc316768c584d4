#!/bin/sh
# Proves that the include graph of src/ and tools/ runs one way: every
# include of another folder names a folder of a lower layer (platform,
# dictionary, then list and merge side by side, run, tools). Prints the
# folder-to-folder edges with their counts and fails on any edge that goes
# up or sideways.
# Run from the repository's top: sh tests/check_layers.sh
rank() {
  case "$1" in
    platform) echo 0 ;; dictionary) echo 1 ;; list | merge) echo 2 ;;
    run) echo 3 ;; tools) echo 4 ;; *) echo 9 ;;
  esac
}
edges=$(for file in src/*/*.h src/*/*.cpp tools/*.h tools/*.cpp; do
  from=$(basename "$(dirname "$file")")
  for to in $(sed -n 's|^#include "\([a-z_]*\)/.*"|\1|p' "$file" | sort -u); do
    [ "$to" != "$from" ] && echo "$from $to $file"
  done
done)
[ -n "$edges" ] || { echo "no includes found: run from the top" >&2; exit 2; }
echo "$edges" | awk '{print $1 " -> " $2}' | sort | uniq -c
status=0
while read -r from to file; do
  if [ "$(rank "$to")" -ge "$(rank "$from")" ]; then
    echo "upward or sideways: $file includes $to/" >&2
    status=1
  fi
done <<EDGES
$edges
EDGES
exit $status
