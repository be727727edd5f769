#!/usr/bin/env bash
# Fresh machine to test results: installs what the suite needs, builds everything and runs the
# file readers' fuzz targets for a short while (scripts/fuzz.sh), then the whole test suite under a
# virtual X server (no display or sound card needed).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${QRL_BUILD_DIR:-$here/build}"

"$here/scripts/install-deps.sh"
start=$(date +%s)
"$here/scripts/build.sh"
built=$(date +%s)
echo "build took $((built - start)) s"

# The file readers' fuzz targets, briefly: their own small sanitizer build, then all four at once.
QRL_FUZZ_SECONDS="${QRL_FUZZ_SECONDS:-25}" "$here/scripts/fuzz.sh"
fuzzed=$(date +%s)
echo "fuzzing took $(( fuzzed - built )) s (build included)"

cd "$build"
xvfb-run -a -s "-screen 0 1920x1080x24 -nolisten tcp" \
    ctest --output-on-failure --parallel "$(nproc)" --timeout 600
echo "tests took $(( $(date +%s) - fuzzed )) s"
