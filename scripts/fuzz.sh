#!/usr/bin/env bash
# Runs the fuzz targets of a sanitizer build for a bounded time: scripts/fuzz.sh BUILD_DIR SECONDS
set -euo pipefail
echo "no fuzz targets yet"
