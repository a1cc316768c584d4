#!/bin/sh
# Proves that nothing in src/ throws: every stage returns how it ended,
# and the run turns that into its message and exit code. A throw written
# anywhere in the program's sources (outside a comment) fails, with its
# place.
# Run from the repository's top: sh tests/check_no_throw.sh
[ -d src/run ] || { echo "no src/run: run from the top" >&2; exit 2; }
found=$(grep -rnE '(^|[^A-Za-z0-9_])throw([^A-Za-z0-9_]|$)' src \
          --include='*.h' --include='*.cpp' |
        sed -e 's|//.*$||' |
        grep -E ':[0-9]+:.*(^|[^A-Za-z0-9_])throw([^A-Za-z0-9_]|$)')
if [ -n "$found" ]; then
  echo "a throw in src/:" >&2
  echo "$found" >&2
  exit 1
fi
echo "no throw in src/"
