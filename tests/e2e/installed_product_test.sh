#!/bin/sh
# End-to-end test of the installed product: installs the build into a temporary prefix and runs
# the installed programs on a sample as a user would, with a fresh home and a bare environment.
# Where the machine allows a private mount namespace (root, unshare), the source and build trees
# are hidden behind empty folders while the installed programs run, so nothing can come from them.
# With PDF_TEXT (the build's PDF text reader) the installed viewer is also used as a user would:
# a two-part OCR file opened from the command line, part 2 shown from the overview page's link,
# exported to PDF, and the PDF read back for that part's totals. The parts are two real samples
# (LUMORA_SAMPLES_DIR, else SAMPLES_DIR) or, without them, the project's own two-part file.
#
#   installed_product_test.sh BUILD_DIR SOURCE_DIR SAMPLE
set -eu

if [ "${1:-}" = "--sealed" ]; then
    shift
    MODE=sealed
else
    MODE=setup
fi
BUILD=$1
SOURCE=$2
SAMPLE=$3

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

if [ "$MODE" = setup ]; then
    WORK=$(mktemp -d /tmp/lumora-e2e.XXXXXX)
    trap 'rm -rf --one-file-system "$WORK"' EXIT
    PREFIX=$WORK/usr

    "${CMAKE:-cmake}" --install "$BUILD" --prefix "$PREFIX" >"$WORK/install.log" || {
        cat "$WORK/install.log"
        fail "cmake --install"
    }
    for f in bin/kado bin/regsvr lib/lumora/libKadoCOM.so lib/lumora/libLumoraLogging.so \
        share/lumora/rulebooks/KadoIndexFile.xml share/lumora/rulebooks/bgmax.xml \
        share/lumora/tomdb.mdb share/lumora/vx.ini share/lumora/installation.html \
        share/man/man1/kado.1.gz share/doc/lumora/copyright; do
        [ -f "$PREFIX/$f" ] || fail "not installed: $f"
    done
    [ ! -e "$PREFIX/share/lumora/samples" ] || fail "samples are installed"
    [ ! -e "$PREFIX/bin/install" ] || fail "bin/install would shadow the system's install(1)"
    if [ -x "$BUILD/install/bin/install" ]; then
        [ -x "$PREFIX/lib/lumora/install" ] || fail "the welcome-page launcher is not installed"
        [ -f "$PREFIX/share/applications/lumora-presentation.desktop" ] || fail "no desktop entry"
        [ -f "$PREFIX/share/icons/hicolor/scalable/apps/lumora-presentation.svg" ] || fail "no icon"
        [ -f "$PREFIX/lib/lumora/libLumoraValidation.so" ] || fail "no validation component"
        [ -f "$PREFIX/share/lumora/help/index.html" ] || fail "no help pages"
        [ -f "$PREFIX/share/lumora/reports/BGMAX/bgmaxreport.xml" ] || fail "no report definitions"
        [ -f "$PREFIX/share/lumora/html/Fileparts_temp.htm" ] || fail "no file-parts page template"
    fi
    # No installed program or server may look for libraries in the trees it was built from.
    for f in "$PREFIX"/bin/* "$PREFIX"/lib/lumora/*; do
        if readelf -d "$f" 2>/dev/null | grep -E 'RPATH|RUNPATH' | grep -qE "$BUILD|$SOURCE"; then
            fail "$f keeps a library path into the build: $(readelf -d "$f" | grep -E 'RPATH|RUNPATH')"
        fi
    done

    mkdir -p "$WORK/home" "$WORK/in" "$WORK/out"
    cp "$SAMPLE" "$WORK/in/"
    TWO_PART=""
    if [ -n "${PDF_TEXT:-}" ] && [ -x "$PREFIX/bin/LumoraPresentation" ]; then
        TWO_PART=$WORK/in/two_part_ocr.txt
        OCR=${LUMORA_SAMPLES_DIR:-${SAMPLES_DIR:-}}/OCR
        if [ -f "$OCR/ocr_one_transaction.txt" ] && [ -f "$OCR/ocr_multiple_transactions_2006.txt" ]; then
            cat "$OCR/ocr_one_transaction.txt" "$OCR/ocr_multiple_transactions_2006.txt" >"$TWO_PART"
            # Part 2's closing total; part 1's (1,00) is too short to be told apart.
            PART2_TOTAL="47093,00" PART1_TOTAL=""
            echo "two-part file: the OCR samples of $OCR"
        else
            cp "$SOURCE/tests/e2e/data/two_part_ocr.txt" "$TWO_PART"
            PART2_TOTAL="12345,67" PART1_TOTAL="250,00"
            echo "note: no OCR samples in $OCR; the two-part file is the project's own"
        fi
    fi
    # The second half runs from a copy: the source tree is about to disappear.
    cp "$0" "$WORK/sealed.sh"

    # A private process namespace too: whatever the programs leave running ends with the test.
    SEAL=""
    if [ "$(id -u)" = 0 ] && unshare -m -p -f --mount-proc true 2>/dev/null; then
        SEAL="unshare -m -p -f --mount-proc"
    elif [ "$(id -u)" = 0 ] && unshare -m true 2>/dev/null; then
        SEAL="unshare -m"
    else
        echo "note: no private mount namespace here; the build and source trees stay visible"
    fi
    # A bare environment: nothing of the build's registry, library or plugin paths comes along.
    # shellcheck disable=SC2086
    env -i PATH=/usr/bin:/bin HOME="$WORK/home" LANG=C.UTF-8 WORK="$WORK" PREFIX="$PREFIX" SEAL="$SEAL" \
        TWO_PART="$TWO_PART" $SEAL sh "$WORK/sealed.sh" --sealed "$BUILD" "$SOURCE" "$WORK/in/$(basename "$SAMPLE")"

    # The exported PDF is read back here, by the build's reader, once the installed viewer is done.
    if [ -n "$TWO_PART" ]; then
        "$PDF_TEXT" "$WORK/out/part2.pdf" >"$WORK/part2.txt" || fail "the exported PDF does not read"
        # Thousands are set apart by (narrow) no-break spaces; compare without any blanks.
        text=$(tr -d ' \n\t' <"$WORK/part2.txt" | sed 's/\xc2\xa0//g; s/\xe2\x80\xaf//g')
        case $text in
        *"$PART2_TOTAL"*) ;;
        *) fail "part 2's total $PART2_TOTAL is not in the exported PDF: $(cat "$WORK/part2.txt")" ;;
        esac
        if [ -n "$PART1_TOTAL" ]; then
            case $text in
            *"$PART1_TOTAL"*) fail "part 1's total $PART1_TOTAL is in part 2's PDF: $(cat "$WORK/part2.txt")" ;;
            esac
        fi
        mkdir -p "$BUILD/screenshots"
        cp "$WORK/out/installed_viewer_report.png" "$BUILD/screenshots/"
        echo "installed viewer: part 2 of the two-part file shown and exported to PDF with its total $PART2_TOTAL"
    fi
    echo "PASS: installed product"
    exit 0
fi

# ---- sealed: only the installed tree is there -----------------------------------------------
if [ -n "$SEAL" ]; then
    for hidden in "$SOURCE" "$BUILD" /etc/lumora; do
        [ -d "$hidden" ] && mount -t tmpfs -o ro,size=1k tmpfs "$hidden"
    done
    # Without a machine hive to hide, /etc itself is made read-only here, so the installed
    # programs, run as root, cannot leave one behind.
    [ -d /etc/lumora ] || mount --bind -o ro /etc /etc || echo "note: /etc stays writable"

    [ -z "$(ls -A "$SOURCE")" ] || fail "the source tree is still visible"
    echo "source and build trees hidden"
fi

KADO=$PREFIX/bin/kado
"$KADO" types >"$WORK/types.txt" || fail "kado types"
grep -q '^BGMAX' "$WORK/types.txt" || fail "kado types lists no BGMAX: $(cat "$WORK/types.txt")"

"$KADO" identify "$SAMPLE" >"$WORK/identify.txt" || fail "kado identify: $(cat "$WORK/identify.txt")"
grep -q 'BGMAX' "$WORK/identify.txt" || fail "sample not identified: $(cat "$WORK/identify.txt")"

"$KADO" convert "$SAMPLE" -o "$WORK/out/sample.xml" >"$WORK/convert.txt" 2>&1 ||
    fail "kado convert: $(cat "$WORK/convert.txt")"
grep -q '<record' "$WORK/out/sample.xml" || fail "the internal file holds no record"

# The export starts from the delivered empty database in share/lumora.
"$KADO" export "$WORK/out/sample.xml" "$WORK/out/sample.mdb" --part 1 >"$WORK/export.txt" 2>&1 ||
    fail "kado export: $(cat "$WORK/export.txt")"
[ -s "$WORK/out/sample.mdb" ] || fail "no database exported"

# regsvr records where the server really is, in the installed tree (a registry of its own, so the
# viewer below meets an empty user registry).
LUMORA_REGISTRY_DIR=$WORK/regsvr "$PREFIX/bin/regsvr" -s "$PREFIX/lib/lumora/libKadoCOM.so" || fail "regsvr"
grep -q "$PREFIX/lib/lumora/libKadoCOM.so" "$WORK/regsvr/user.reg" ||
    fail "regsvr does not name the installed server: $(cat "$WORK/regsvr/user.reg")"

# The viewer's first start, headless: it registers the servers beside it into the user's registry
# and converts the file named on its command line into its temporary internal file. The bank is
# given, as without one the first read asks for it in the settings dialog.
VIEWER=$PREFIX/bin/LumoraPresentation
if [ -x "$VIEWER" ]; then
    USER_HIVE=$HOME/.config/lumora/registry/user.reg
    mkdir -p "$WORK/tmp" "$WORK/runtime" "$(dirname "$USER_HIVE")"
    # An index file stored by an installation since removed: the delivered one takes its place.
    printf '%s\n' 'Windows Registry Editor Version 5.00' '' \
        '[HKEY_CURRENT_USER\Software\Orvik\Lumora Presentation]' \
        '"kadoindexfile"="/nonexistent/rulebooks/KadoIndexFile.xml"' >"$USER_HIVE"
    chmod 700 "$WORK/runtime"
    TEMP=$WORK/tmp QT_QPA_PLATFORM=offscreen QTWEBENGINE_DISABLE_SANDBOX=1 XDG_RUNTIME_DIR=$WORK/runtime \
        "$VIEWER" debugmode -filename "$SAMPLE" -bank SEB >"$WORK/viewer.log" 2>&1 &
    viewer=$!
    waited=0
    until grep -qs '<record' "$WORK"/tmp/KTF*.tmp; do
        kill -0 "$viewer" 2>/dev/null || fail "the viewer ended early: $(cat "$WORK/viewer.log")"
        if [ "$waited" -ge 240 ]; then
            kill "$viewer"
            fail "the viewer converted nothing in 120 s: $(cat "$WORK/viewer.log")"
        fi
        sleep 0.5
        waited=$((waited + 1))
    done
    kill "$viewer"
    wait "$viewer" || true
    for server in libKadoCOM.so libLumoraLogging.so libLumoraValidation.so; do
        grep -q "$PREFIX/lib/lumora/$server" "$USER_HIVE" ||
            fail "the viewer did not register the installed $server: $(cat "$USER_HIVE")"
    done
    echo "installed viewer registered its servers and converted the sample"

    # The installed viewer as a user drives it, through its script of user steps: the two-part
    # file from the command line, its overview page, part 2's "Visa" link, the report, "Export"
    # to PDF. A message box on the way ends it with the box's text.
    if [ -n "$TWO_PART" ]; then
        cat >"$WORK/ui.script" <<EOF
click-link Visa 2
wait-report 2
resize 1000 700
screenshot "$WORK/out/installed_viewer_report.png"
click export
save-as "$WORK/out/part2.pdf"
wait-file "$WORK/out/part2.pdf"
quit
EOF
        TEMP=$WORK/tmp QT_QPA_PLATFORM=offscreen QTWEBENGINE_DISABLE_SANDBOX=1 XDG_RUNTIME_DIR=$WORK/runtime \
            LUMORA_UI_SCRIPT=$WORK/ui.script "$VIEWER" -filename "$TWO_PART" -bank SEB >"$WORK/viewer-ui.log" 2>&1 ||
            fail "the installed viewer did not finish its steps: $(cat "$WORK/viewer-ui.log")"
        [ -s "$WORK/out/part2.pdf" ] || fail "no PDF exported: $(cat "$WORK/viewer-ui.log")"
    fi
fi

if command -v man >/dev/null; then
    MANWIDTH=80 man -l "$PREFIX/share/man/man1/kado.1.gz" 2>/dev/null | grep -q 'convert' ||
        fail "kado's man page does not read"
fi
# The desktop entry: valid, offered for text files ("Open with"), and no MIME type of its own that
# would take over every ".txt" file.
DESKTOP=$PREFIX/share/applications/lumora-presentation.desktop
if [ -f "$DESKTOP" ] && command -v desktop-file-validate >/dev/null; then
    desktop-file-validate "$DESKTOP" || fail "desktop entry does not validate"
    update-desktop-database "$PREFIX/share/applications"
    grep -q '^text/plain=.*lumora-presentation.desktop' "$PREFIX/share/applications/mimeinfo.cache" ||
        fail "the viewer is not offered for text files"
fi
[ ! -e "$PREFIX/share/mime" ] || fail "a MIME type is installed"
