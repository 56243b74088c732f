#!/usr/bin/env bash
# Sets up and builds, then runs every test with ctest.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${TELLOMAR_BUILD_DIR:-$here/build}
"$here/scripts/setup.sh" "$@"
cd "$build"
export QT_QPA_PLATFORM=offscreen
# Application tests talk to a session bus of their own; without dbus-run-session they still run.
if command -v dbus-run-session >/dev/null 2>&1; then
  exec dbus-run-session -- ctest --output-on-failure --parallel "$(nproc)" --timeout 300
fi
exec ctest --output-on-failure --parallel "$(nproc)" --timeout 300
