#!/usr/bin/env bash
# Sets up and builds, then starts the desktop application.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${TELLOMAR_BUILD_DIR:-$here/build}
"$here/scripts/setup.sh"
app="$build/src/app/tellomar"
if [ ! -x "$app" ]; then
  echo "The desktop application was not built (configured with -DTELLOMAR_BUILD_APP=OFF?)." >&2
  exit 1
fi
exec "$app" "$@"
