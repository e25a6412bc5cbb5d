#!/bin/sh
# The engine's benchmark suite on generated BgMax files of each size (MB, default 10 and 100):
# conversion with the delivered rule book with and without the field checks, identification over
# every rule book of the index, the structure check, reading the internal file back forward and by
# part number, and the AG and LB rule books on generated files of the same size. Each figure is
# printed beside the I/O floor, `cat FILE > /dev/null`.
#   bench/suite/run.sh BUILD_DIR [MEGABYTES ...]
# BUILD_DIR is a Release build with the targets kado, kadoxml_bench, bgmax_generate, ag_lb_generate
# and convert_bench.
set -eu
build=${1:?build directory}
shift
sizes=${*:-"10 100"}
root=$(cd "$(dirname "$0")/../.." && pwd)
index="$root/data/rulebooks/KadoIndexFile.xml"
kado="$build/tools/kado/kado"
reader="$build/bench/kadoxml/kadoxml_bench"
convert="$build/bench/suite/convert_bench"
rulebook="$root/data/rulebooks/bgmax.xml"
work=${BENCH_WORK:-$(mktemp -d)}
trap 'rm -rf "$work"' EXIT

# Runs a command; prints wall seconds, CPU seconds (user + system) and peak RSS in MB.
measure() {
    /usr/bin/time -f "%e %U %S %M" -o "$work/time.txt" "$@" > "$work/out.txt" 2>&1 || {
        echo "failed: $*" >&2
        tail -n 20 "$work/out.txt" >&2
        return 1
    }
    awk '{ printf "%.2f %.2f %.0f", $1, $2 + $3, $4 / 1024 }' "$work/time.txt"
}

row() {  # label, megabytes, "wall cpu rss", floor seconds
    echo "$3" | awk -v label="$1" -v mb="$2" -v floor="$4" '{
        rate = ($1 > 0) ? mb / $1 : 0
        cpurate = ($2 > 0) ? mb / $2 : 0
        printf "%-34s %8.2f s wall %8.2f s cpu %8.1f MB/s (%.1f per cpu s) %6d MB RSS   floor %.2f s\n",
               label, $1, $2, rate, cpurate, $3, floor }'
}

echo "machine: $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg), $(date -u '+%Y-%m-%d %H:%M UTC')"
for size in $sizes; do
    input="$work/bgmax_$size.txt"
    "$build/bench/suite/bgmax_generate" "$size" "$input" > /dev/null
    mb=$(stat -c %s "$input" | awk '{ printf "%.1f", $1 / 1048576 }')
    cat "$input" > /dev/null  # the page cache holds it for every run below
    floor=$(measure sh -c "cat '$input' > /dev/null" | cut -d' ' -f1)
    echo "== $size MB BgMax ($mb MB)"
    row "convert, field checks on" "$mb" "$(measure "$convert" "$input" "$rulebook" "$work/internal.xml")" "$floor"
    row "convert, field checks off" "$mb" "$(measure "$convert" "$input" "$rulebook" "$work/internal.xml" --no-validate)" "$floor"
    row "identify (every rule book)" "$mb" "$(measure "$kado" --index "$index" identify "$input")" "$floor"
    row "structure check" "$mb" "$(measure "$kado" --index "$index" check --type BGMAX "$input")" "$floor"
    xmlmb=$(stat -c %s "$work/internal.xml" | awk '{ printf "%.0f", $1 / 1048576 }')
    cat "$work/internal.xml" > /dev/null
    xmlfloor=$(measure sh -c "cat '$work/internal.xml' > /dev/null" | cut -d' ' -f1)
    row "read back forward ($xmlmb MB xml)" "$xmlmb" "$(measure "$reader" walk "$work/internal.xml")" "$xmlfloor"
    row "read back by part number" "$xmlmb" "$(measure "$reader" lastpart "$work/internal.xml")" "$xmlfloor"
    rm -f "$input" "$work/internal.xml"
    # The other formats' rule books on generated files of the same size, field checks on.
    for kind in ag lb; do
        other="$work/${kind}_$size.txt"
        "$build/bench/suite/ag_lb_generate" "$kind" "$size" "$other" > /dev/null
        kindmb=$(stat -c %s "$other" | awk '{ printf "%.1f", $1 / 1048576 }')
        cat "$other" > /dev/null
        kindfloor=$(measure sh -c "cat '$other' > /dev/null" | cut -d' ' -f1)
        row "convert $kind ($kindmb MB), checks on" "$kindmb" \
            "$(measure "$convert" "$other" "$root/data/rulebooks/$kind.xml" "$work/internal.xml")" "$kindfloor"
        rm -f "$other" "$work/internal.xml"
    done
done
