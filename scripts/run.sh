#!/usr/bin/env bash
# Builds Reelkeep and starts the catalogue program. The catalogue videos.rkdb is made beside the
# program on its first start (build/release/src/app/); arguments are passed on, for example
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
cmake --build --preset release --target reelkeep

exec build/release/src/app/reelkeep "$@"
