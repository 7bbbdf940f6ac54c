#!/usr/bin/env bash
# Installs what is missing, then builds Mixlore three ways and tests each:
#
#   build/       as it ships (GCC, optimised): every test;
#   build-asan/  Clang with AddressSanitizer and UndefinedBehaviorSanitizer:
#                every test again, and each fuzzer for a fixed number of runs;
#   build-tsan/  Clang with ThreadSanitizer: the tests of the threads and
#                queues (label "threads").
#
# Each tree's tests run while the next tree compiles (the compiler at a lower
# priority): most of the window tests' time is spent waiting for timers.
# Any failing test or sanitizer finding fails the command. The benchmarks are
# not built here (see the README).
set -euo pipefail
cd "$(dirname "$0")/.."
jobs="$(nproc)"
logs="$(mktemp -d)"
trap 'rm -rf "$logs"' EXIT

stage() { printf '\n=== %s (%s s)\n' "$1" "$SECONDS"; }

# run_tests TREE [CTEST ARGS...] &: the tests of TREE, their output kept in a log.
run_tests() {
  local tree="$1"
  shift
  ctest --test-dir "$tree" --output-on-failure --parallel "$jobs" "$@" >"$logs/$tree.log" 2>&1
}

# finish_tests TREE PID: waits for TREE's tests and shows how they went.
finish_tests() {
  local status=0
  wait "$2" || status=$?
  stage "tests in $1/"
  cat "$logs/$1.log"
  if [ "$status" -ne 0 ]; then
    echo "tests in $1/ failed" >&2
    exit "$status"
  fi
}

stage "dependencies"
bash scripts/install-deps.sh

stage "build/"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMIXLORE_BUILD_BENCHMARKS=OFF
cmake --build build --parallel "$jobs"
run_tests build &
plain_tests=$!

# Sanitized builds: light optimisation and line tables are enough for
# readable reports and build much faster than full debug information.
sanitized=(-G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMIXLORE_BUILD_BENCHMARKS=OFF
  "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -gline-tables-only"
  -DCMAKE_CXX_COMPILER=clang++)

stage "build-asan/"
cmake -S . -B build-asan "${sanitized[@]}" -DMIXLORE_SANITIZE=address,undefined \
  -DMIXLORE_BUILD_FUZZERS=ON
nice -n 10 cmake --build build-asan --parallel "$jobs"
finish_tests build "$plain_tests"
run_tests build-asan &
asan_tests=$!

stage "build-tsan/"
cmake -S . -B build-tsan "${sanitized[@]}" -DMIXLORE_SANITIZE=thread
nice -n 10 cmake --build build-tsan --parallel "$jobs" --target core_tests ai_tests
finish_tests build-asan "$asan_tests"
run_tests build-tsan -L threads &
finish_tests build-tsan $!

stage "all passed"
