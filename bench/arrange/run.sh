#!/bin/sh
# Writes an internal file of PAYMENTS BgMax payments (default 100000) and builds the BgMax filter
# lists from it through KadoXML, as the arrange-data command does; each run in its own process.
#   bench/arrange/run.sh BUILD_DIR [PAYMENTS]
set -eu
build=${1:?build directory}
payments=${2:-100000}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export LUMORA_REGISTRY_DIR="${LUMORA_REGISTRY_DIR:-$build/registry}"
"$build/bench/arrange/arrange_values_bench" generate "$payments" "$work/internal.xml"
ls -l "$work/internal.xml" | awk '{ printf "internal file: %.1f MB\n", $5 / 1048576 }'
"$build/bench/arrange/arrange_values_bench" owner "$work/internal.xml"
"$build/bench/arrange/arrange_values_bench" perlist "$work/internal.xml"
