#!/usr/bin/env bash
# Installs, builds and runs the whole test suite. The window tests need a display,
# so the suite runs under a private Xvfb server.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
"$here/scripts/setup.sh"
"$here/scripts/build.sh"
cd "$here/build"
xvfb-run -a -s "-screen 0 1280x1024x24" ctest --output-on-failure -j"$(nproc)"
