#!/usr/bin/env bash
# Builds Reelkeep and starts it. Until the catalogue window lands this creates the catalogue
# database beside the programs when it is missing and prints its header.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/deps.sh
cmake --preset release
cmake --build --preset release

bin=build/release/src/tools
db="$bin/videos.rkdb"
if [[ ! -f "$db" ]]; then
    "$bin/rkdb" create "$db"
fi
"$bin/rkdb" info "$db"
