#!/bin/sh
# End-to-end test of the installed product: installs the build into a temporary prefix and runs
# the installed programs on a sample as a user would, with a fresh home and a bare environment.
# Where the machine allows a private mount namespace (root, unshare), the source and build trees
# are hidden behind empty folders while the installed programs run, so nothing can come from them.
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

    cmake --install "$BUILD" --prefix "$PREFIX" >"$WORK/install.log" || {
        cat "$WORK/install.log"
        fail "cmake --install"
    }
    for f in bin/kado bin/regsvr lib/lumora/libKadoCOM.so lib/lumora/libLumoraLogging.so \
        share/lumora/rulebooks/KadoIndexFile.xml share/lumora/rulebooks/bgmax.xml \
        share/lumora/tomdb.mdb share/lumora/vx.ini share/lumora/installation.html \
        share/man/man1/kado.1.gz; do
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
    fi
    # No installed program or server may look for libraries in the trees it was built from.
    for f in "$PREFIX"/bin/* "$PREFIX"/lib/lumora/*; do
        if readelf -d "$f" 2>/dev/null | grep -E 'RPATH|RUNPATH' | grep -qE "$BUILD|$SOURCE"; then
            fail "$f keeps a library path into the build: $(readelf -d "$f" | grep -E 'RPATH|RUNPATH')"
        fi
    done

    mkdir -p "$WORK/home" "$WORK/in" "$WORK/out"
    cp "$SAMPLE" "$WORK/in/"
    # The second half runs from a copy: the source tree is about to disappear.
    cp "$0" "$WORK/sealed.sh"

    SEAL=""
    if [ "$(id -u)" = 0 ] && unshare -m true 2>/dev/null; then
        SEAL="unshare -m"
    else
        echo "note: no private mount namespace here; the build and source trees stay visible"
    fi
    # A bare environment: nothing of the build's registry, library or plugin paths comes along.
    # shellcheck disable=SC2086
    env -i PATH=/usr/bin:/bin HOME="$WORK/home" LANG=C.UTF-8 WORK="$WORK" PREFIX="$PREFIX" SEAL="$SEAL" \
        $SEAL sh "$WORK/sealed.sh" --sealed "$BUILD" "$SOURCE" "$WORK/in/$(basename "$SAMPLE")"
    echo "PASS: installed product"
    exit 0
fi

# ---- sealed: only the installed tree is there -----------------------------------------------
if [ -n "$SEAL" ]; then
    for hidden in "$SOURCE" "$BUILD" /etc/lumora; do
        [ -d "$hidden" ] && mount -t tmpfs -o ro,size=1k tmpfs "$hidden"
    done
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

# regsvr records where the server really is: in the installed tree, in the user's own registry.
"$PREFIX/bin/regsvr" -s "$PREFIX/lib/lumora/libKadoCOM.so" || fail "regsvr"
USER_HIVE=$HOME/.config/lumora/registry/user.reg
grep -q "$PREFIX/lib/lumora/libKadoCOM.so" "$USER_HIVE" || fail "registry does not name the installed server"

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
