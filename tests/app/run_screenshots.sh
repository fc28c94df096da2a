#!/bin/sh
# Runs the screenshot program ($1, writing into the folder $2) on a virtual X server. Without
# xvfb-run (scripts/deps.sh installs it) the test is skipped (exit code 77), never failed.
if ! command -v xvfb-run >/dev/null 2>&1; then
    echo "xvfb-run is not installed: screenshots skipped (scripts/deps.sh installs xvfb and xauth)"
    exit 77
fi
mkdir -p "$2" || exit 1
exec xvfb-run -a "$1" "$2"
