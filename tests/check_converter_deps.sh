#!/usr/bin/env bash
# The converters see only the streams and the mark sink: no file of
# to_wordstar/ or from_wordstar/ may depend, through any chain of includes,
# on DOS names and drives, the file system, the numbered channels, the
# console or the dialogue. Asks the compiler (-MM) for each file's
# dependencies, so an include by way of another header counts too.
#   tests/check_converter_deps.sh [COMPILER [SOURCE_DIR]]
set -euo pipefail
cxx=${1:-${CXX:-c++}}
root=${2:-$(cd "$(dirname "$0")/.." && pwd)}
cd "$root"

forbidden='platform/(dos_names|host_fs|channels|console|ui|render|terminal|posix_terminal|scripted_terminal|read_entry)\.h|(^|[ /])(driver|batch)/'
bad=0
checked=0
for file in to_wordstar/*.h to_wordstar/*.cpp from_wordstar/*.h from_wordstar/*.cpp; do
  [ -e "$file" ] || continue
  checked=$((checked + 1))
  deps=$("$cxx" -std=c++20 -MM -I. -x c++ "$file" | tr -d '\\' | tr ' ' '\n' | grep -v '^$' | tail -n +2)
  hits=$(printf '%s\n' "$deps" | grep -E "$forbidden" || true)
  if [ -n "$hits" ]; then
    echo "$file depends on what a converter must not see:"
    printf '  %s\n' $hits
    bad=1
  fi
done
if [ "$checked" -eq 0 ]; then
  echo "no converter sources found under $root"
  exit 1
fi
if [ "$bad" -eq 0 ]; then echo "converters see only streams and marks: $checked files checked"; fi
exit "$bad"
