#!/usr/bin/env bash
# Installs what is missing, then builds Mixlore three ways and tests each:
#
#   build/       as it ships (GCC, optimised): every test;
#   build-asan/  Clang with AddressSanitizer and UndefinedBehaviorSanitizer:
#                every test again, and each fuzzer for a fixed number of runs;
#   build-tsan/  Clang with ThreadSanitizer: the tests of the threads and
#                queues (label "threads").
#
# Any failing test or sanitizer finding fails the command. The benchmarks are
# not built here (see the README).
set -euo pipefail
cd "$(dirname "$0")/.."
jobs="$(nproc)"

stage() { printf '\n=== %s (%s s)\n' "$1" "$SECONDS"; }

stage "dependencies"
bash scripts/install-deps.sh

stage "build/"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMIXLORE_BUILD_BENCHMARKS=OFF
cmake --build build --parallel "$jobs"
stage "tests in build/"
ctest --test-dir build --output-on-failure --parallel "$jobs"

# Sanitized builds: light optimisation and line tables are enough for
# readable reports and build much faster than full debug information.
sanitized=(-G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMIXLORE_BUILD_BENCHMARKS=OFF
  "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -gline-tables-only"
  -DCMAKE_CXX_COMPILER=clang++)

stage "build-asan/"
cmake -S . -B build-asan "${sanitized[@]}" -DMIXLORE_SANITIZE=address,undefined \
  -DMIXLORE_BUILD_FUZZERS=ON
cmake --build build-asan --parallel "$jobs"
stage "tests and fuzzers in build-asan/"
ctest --test-dir build-asan --output-on-failure --parallel "$jobs"

stage "build-tsan/"
cmake -S . -B build-tsan "${sanitized[@]}" -DMIXLORE_SANITIZE=thread
cmake --build build-tsan --parallel "$jobs" --target core_tests ai_tests
stage "thread tests in build-tsan/"
ctest --test-dir build-tsan --output-on-failure --parallel "$jobs" -L threads

stage "all passed"
