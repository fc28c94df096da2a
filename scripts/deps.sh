#!/usr/bin/env bash
# Installs the Debian packages Reelkeep needs to build, test and run, when any is missing.
set -euo pipefail

packages=(
    build-essential cmake ninja-build ccache pkg-config clang libclang-rt-14-dev
    qt6-base-dev libcrypto++-dev libicu-dev zlib1g-dev libbz2-dev
    libgtest-dev libgmock-dev libbenchmark-dev libsqlite3-dev libedit-dev
    xvfb xauth imagemagick poppler-utils fonts-liberation2
)

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done

if ((${#missing[@]})); then
    echo "Installing: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
