#!/usr/bin/env bash
# Installs what the program needs, builds the window alone (no tests, no
# benchmarks) and starts it. scripts/test.sh installs and builds the rest.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh program
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DMIXLORE_BUILD_TESTS=OFF -DMIXLORE_BUILD_BENCHMARKS=OFF -DMIXLORE_BUILD_FUZZERS=OFF
cmake --build build --parallel "$(nproc)" --target mixlore
exec build/src/app/mixlore
