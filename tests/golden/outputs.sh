#!/bin/sh
# Converts every sample bank file and a few generated ones with the delivered rule books and
# compares each internal file (or, for a file that does not convert, the exit code and message)
# byte for byte with the copy stored under tests/golden/expected.
#
#   tests/golden/outputs.sh check  BUILD_DIR   fails on the first difference (the ctest test)
#   tests/golden/outputs.sh update BUILD_DIR   rewrites the stored copies
#
# Update only after a deliberate change of a rule book or of what the engine writes, from a build
# of the commit before any speed work under test, and say why in the commit. The samples folder
# (../shared/samples beside the source tree, or LUMORA_SAMPLES_DIR) is not in every clone: without
# it that part is skipped with a message and the generated files are still compared.
set -eu
mode=${1:?check or update}
build=${2:?build directory}
root=$(cd "$(dirname "$0")/../.." && pwd)
samples=${LUMORA_SAMPLES_DIR:-$root/../shared/samples}
expected="$root/tests/golden/expected"
index="$root/data/rulebooks/KadoIndexFile.xml"
kado="$build/tools/kado/kado"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export LUMORA_REGISTRY_DIR="${LUMORA_REGISTRY_DIR:-$build/registry}"

case $mode in check|update) ;; *) echo "mode must be check or update" >&2; exit 2 ;; esac
# Exit code 77 tells ctest the test was skipped (a build without the tools, e.g. the sanitizer run).
[ -x "$kado" ] || { echo "SKIPPED: no kado in $build (not built)"; exit 77; }

failures=0
compared=0

# Converts $1 into $work/got/$2.xml, or records its failure in $work/got/$2.error.
convert() {
    got="$work/got/$2"
    mkdir -p "$(dirname "$got")"
    if "$kado" --index "$index" --lang en convert "$1" -o "$got.xml" > "$work/stdout" 2> "$work/stderr"; then
        return 0
    else
        status=$?
    fi
    rm -f "$got.xml"
    # Paths differ from machine to machine: the message names them by their role.
    { echo "exit $status"; cat "$work/stdout" "$work/stderr"; } |
        sed -e "s|$1|INPUT|g" -e "s|$got.xml|OUTPUT|g" -e "s|$root|SOURCE|g" > "$got.error"
}

# Compares or stores what convert made for name $1.
settle() {
    differs=0
    for ext in xml error; do
        got="$work/got/$1.$ext"
        want="$expected/$1.$ext"
        if [ "$mode" = update ]; then
            if [ -f "$got" ]; then mkdir -p "$(dirname "$want")"; cp "$got" "$want"; else rm -f "$want"; fi
            continue
        fi
        if [ -f "$got" ] && [ ! -f "$want" ]; then
            echo "DIFFERS $1.$ext: nothing stored (run: tests/golden/outputs.sh update BUILD)"; differs=1
        elif [ ! -f "$got" ] && [ -f "$want" ]; then
            echo "DIFFERS $1.$ext: stored but not made"; differs=1
        elif [ -f "$got" ] && ! cmp -s "$got" "$want"; then
            echo "DIFFERS $1.$ext: $(cmp "$got" "$want" 2>&1 | head -n 1)"; differs=1
        fi
    done
    failures=$((failures + differs))
    compared=$((compared + 1))
}

# Generated files: the benchmark generators with fixed sizes and seeds.
for spec in "bgmax 0.1 20261214" "bgmax 0.05 7" "ag 0.05 7" "lb 0.05 7"; do
    set -- $spec
    case $1 in
    bgmax) generator="$build/bench/suite/bgmax_generate" ;;
    *) generator="$build/bench/suite/ag_lb_generate" ;;
    esac
    if [ ! -x "$generator" ]; then
        echo "SKIPPED generated $1 files: no $generator (benchmarks not built)"
        continue
    fi
    name="generated/$1_$2_$3"
    case $1 in
    bgmax) "$generator" "$2" "$work/input.txt" "$3" > /dev/null ;;
    *) "$generator" "$1" "$2" "$work/input.txt" "$3" > /dev/null ;;
    esac
    convert "$work/input.txt" "$name"
    settle "$name"
done

# Every sample of a format with a delivered rule book.
if [ -d "$samples" ]; then
    for folder in "$samples"/*/; do
        format=$(basename "$folder")
        for file in "$folder"*; do
            [ -f "$file" ] || continue
            name="samples/$format/$(basename "$file")"
            convert "$file" "$name"
            settle "$name"
        done
    done
else
    echo "SKIPPED samples: folder $samples not found (it is not part of the repository)"
fi

if [ "$mode" = update ]; then
    echo "stored $compared outputs under $expected"
    exit 0
fi
[ "$compared" -gt 0 ] || { echo "SKIPPED: nothing to compare"; exit 77; }
echo "$((compared - failures)) passed, $failures failed"
[ "$failures" -eq 0 ]
