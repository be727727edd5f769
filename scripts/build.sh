#!/usr/bin/env bash
# Configures and builds the whole suite (products, tests, benchmarks) into build/.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${QRL_BUILD_DIR:-$here/build}"
jobs="${QRL_JOBS:-$(nproc)}"

cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="${QRL_BUILD_TYPE:-Release}" "$@"
cmake --build "$build" --parallel "$jobs"
