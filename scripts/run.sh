#!/usr/bin/env bash
# Fresh machine to a running program: installs what the suite needs, builds everything and starts
# the main program (the Ravik standalone) once it exists; until then says what was built.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${QRL_BUILD_DIR:-$here/build}"

"$here/scripts/install-deps.sh"
"$here/scripts/build.sh"

app="$(find "$build" -type f -name 'Quorlane Ravik' -perm -u+x -path '*Standalone*' 2>/dev/null | head -n 1)"
if [ -n "$app" ]; then
    if [ -z "${DISPLAY:-}" ]; then
        echo "No display: starting under a virtual X server"
        exec xvfb-run -a "$app"
    fi
    exec "$app"
fi

echo "Built (no standalone program yet):"
find "$build" -maxdepth 6 \( -name '*.a' -o -name '*_tests' -o -name '*_bench' -o -name '*.vst3' \) \
    -not -path '*/CMakeFiles/*' | sed "s|$build/|  |" | sort
