#!/usr/bin/env bash
# The whole test suite and one batch conversion of a generated benchmark
# corpus file in each direction under valgrind's memcheck: any invalid
# read or write, use of an uninitialised value or leak fails the run.
#
#   tests/valgrind.sh            # builds build-valgrind, runs everything
#   tests/valgrind.sh -j 4       # at most 4 runs at once (default: one a core)
#   KESTRA_VALGRIND_SIZE=64M tests/valgrind.sh   # a larger corpus file (16M)
#
# Every gtest executable runs whole under
#   valgrind --error-exitcode=1 --leak-check=full
# several at once; each one's log is in build-valgrind/valgrind/<name>.log.
# The corpus files come from bench/make_corpus.py, and each conversion's
# output must be the same bytes as the same conversion run without valgrind.
# .ci/run runs it after the tests and the AddressSanitizer/UBSan build;
# it takes a few minutes.
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=$(nproc)
if [ "${1:-}" = "-j" ]; then jobs=$2; fi
build=${KESTRA_VALGRIND_BUILD:-build-valgrind}
size=${KESTRA_VALGRIND_SIZE:-16M}
logs=$build/valgrind
valgrind=(valgrind --error-exitcode=1 --leak-check=full --track-origins=yes --quiet)

command -v valgrind >/dev/null || { echo "valgrind is not installed" >&2; exit 2; }

echo "== building $build"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKESTRA_BENCH=OFF >/dev/null
cmake --build "$build"
rm -rf "$logs"
mkdir -p "$logs"

echo "== the tests, $jobs at once"
export KESTRA_VALGRIND_LOGS=$logs
export KESTRA_VALGRIND_CMD="${valgrind[*]}"
run_one() {
  local exe=$1 name
  name=$(basename "$exe")
  if $KESTRA_VALGRIND_CMD --log-file="$KESTRA_VALGRIND_LOGS/$name.valgrind" "$exe" \
      >"$KESTRA_VALGRIND_LOGS/$name.log" 2>&1; then
    echo "ok      $name"
  else
    echo "FAILED  $name (see $KESTRA_VALGRIND_LOGS/$name.log and .valgrind)"
    return 1
  fi
}
export -f run_one
failed=0
find "$build/tests" -maxdepth 1 -type f -name 'test_*' -perm -u+x | sort |
  xargs -P "$jobs" -I{} bash -c 'run_one {}' || failed=1

echo "== one batch conversion of a $size corpus file in each direction"
corpus=$build/corpus
mkdir -p "$corpus"
python3 bench/make_corpus.py "$corpus/plain.txt" --size "$size" --kind plain
python3 bench/make_corpus.py "$corpus/document.ws" --size "$size" --kind wordstar
convert() {
  local name=$1 command=$2 input=$3
  shift 3
  "$build/kestra" "$command" "$@" "$input" "$corpus/$name.want"
  if "${valgrind[@]}" --log-file="$logs/$name.valgrind" \
      "$build/kestra" "$command" "$@" "$input" "$corpus/$name.out" >"$logs/$name.log" 2>&1 &&
      cmp -s "$corpus/$name.want" "$corpus/$name.out"; then
    echo "ok      $name"
  else
    echo "FAILED  $name (see $logs/$name.log and .valgrind)"
    failed=1
  fi
}
convert to-wordstar to-wordstar "$corpus/plain.txt"
convert from-wordstar from-wordstar "$corpus/document.ws" \
  --strip-soft-returns --strip-dot-commands --identify-codes

if [ "$failed" -ne 0 ]; then
  echo "valgrind found something"
  exit 1
fi
echo "valgrind found nothing"
