#!/bin/sh
# Proves that every source file of src/, tools/, tests/ and fuzz/ is named
# in the CMakeLists.txt of its folder or of a folder above it, as the
# source lists are written out by hand. Prints each file left out and
# fails if there is one. Run from the repository's top:
#   sh tests/check_source_lists.sh
status=0
found=0
for file in src/*/*.cpp tools/*.cpp tests/*/*.cpp fuzz/*.cpp; do
  [ -f "$file" ] || continue
  found=$((found + 1))
  dir=$(dirname "$file")
  listed=1
  while :; do
    rest=${file#"$dir"/}
    if [ -f "$dir/CMakeLists.txt" ] && grep -qwF "$rest" "$dir/CMakeLists.txt"; then
      listed=0
      break
    fi
    [ "$dir" = "." ] && break
    dir=$(dirname "$dir")
  done
  # A fuzz source is named by its path in another folder's list, or, for a
  # target, once without folder and extension in the foreach lists that
  # build the targets from their names.
  if [ $listed -ne 0 ] && [ "${file#fuzz/}" != "$file" ]; then
    name=$(basename "$file" .cpp)
    targets=$(sed -n '/^foreach(target/,/)/p' fuzz/CMakeLists.txt tests/CMakeLists.txt |
      sed 's/foreach(target//; s/)//')
    if grep -qwF "$file" tests/CMakeLists.txt ||
       printf '%s\n' $targets | grep -qxF "$name"; then
      listed=0
    fi
  fi
  if [ $listed -ne 0 ]; then
    echo "not in any source list: $file" >&2
    status=1
  fi
done
[ $found -gt 0 ] || { echo "no sources found: run from the top" >&2; exit 2; }
echo "$found source files, each in a source list"
exit $status
