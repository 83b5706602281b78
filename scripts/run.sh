#!/usr/bin/env bash
# Builds the tool and starts it on the current display.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh

build=build-run
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DUPD_TESTS=OFF >/dev/null
cmake --build "$build" --parallel "$(nproc)"
exec "$build/updater" "$@"
