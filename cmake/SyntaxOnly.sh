#!/bin/sh
# Compiler launcher of the include check: runs the compile command it is given with -fsyntax-only,
# so that the unit is parsed and checked but no code is made, and leaves an empty object file where
# the command names one, so that Ninja counts the step as done. The dependency file is written by
# the compiler as for any compile.
out=""
prev=""
for arg in "$@"; do
  if [ "$prev" = "-o" ]; then
    out=$arg
  fi
  prev=$arg
done
"$@" -fsyntax-only || exit $?
if [ -n "$out" ]; then
  : > "$out"
fi
