#!/bin/sh
# Generates a BgMax-like file (default 100 MB) and converts it, reporting MB/s and peak memory.
#   bench/conversion/run.sh BUILD_DIR [MEGABYTES]
set -eu
build=${1:?build directory}
size=${2:-100}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/bench/conversion/conversion_bench" generate "$size" "$work/input.txt"
/usr/bin/time -v "$build/bench/conversion/conversion_bench" convert "$work/input.txt" \
    "$here/bgmax_like.xml" "$work/output.xml" 2> "$work/time.txt"
grep -E "Maximum resident set size|Elapsed|User time" "$work/time.txt"
