#!/usr/bin/env bash
# Builds Reelkeep and starts the catalogue program. The catalogue videos.rkdb beside the program
# (build/release/src/app/) is made on the first run by rkdb from src/app/catalogue_schema.sql, the
# script the program itself runs; arguments are passed on, for example
# `bash scripts/run.sh --database ~/films.rkdb`.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/deps.sh
# The help pages, web addresses and clips are opened through the desktop's xdg-open.
if ! command -v xdg-open >/dev/null 2>&1; then
    echo "Installing: xdg-utils"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends xdg-utils
fi
cmake --preset release
cmake --build --preset release --target reelkeep rkdb

# The default catalogue, when missing, is made by rkdb with the program's own schema script.
catalogue=build/release/src/app/videos.rkdb
if [ ! -e "$catalogue" ]; then
    build/release/src/tools/rkdb create "$catalogue" --max-connections 500
    if ! build/release/src/tools/rkdb sql "$catalogue" -f src/app/catalogue_schema.sql; then
        rm -f "$catalogue"
        exit 1
    fi
fi

exec build/release/src/app/reelkeep "$@"
