#!/bin/sh
# Generates an internal file (default 500 MB) and reads it back through KadoXML: a forward walk
# over every record, and lookups on the last file part. Each reading runs in its own process so
# that its peak memory is its own.
#   bench/kadoxml/run.sh BUILD_DIR [MEGABYTES]
set -eu
build=${1:?build directory}
size=${2:-500}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/bench/kadoxml/kadoxml_bench" generate "$size" "$work/internal.xml"
"$build/bench/kadoxml/kadoxml_bench" walk "$work/internal.xml"
"$build/bench/kadoxml/kadoxml_bench" lastpart "$work/internal.xml"
