#!/usr/bin/env bash
# Builds the tool and starts it on the current display.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh

build=build
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DUPD_TESTS=OFF >/dev/null
cmake --build "$build" --parallel "$(nproc)"
if [ ! -x "$build/updater" ]; then
    echo "The program itself is not built yet: only the controller link exists so far."
    exit 1
fi
exec "$build/updater" "$@"
