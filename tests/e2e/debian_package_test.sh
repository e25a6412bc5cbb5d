#!/bin/sh
# Builds the Debian package with CPack into a temporary folder and checks what apt would see: its
# files, its dependencies, and (where apt knows Debian's packages) that apt can install it.
#
#   debian_package_test.sh BUILD_DIR VIEWER(ON|OFF)
set -eu
BUILD=$1
VIEWER=$2

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

OUT=$(mktemp -d /tmp/lumora-deb.XXXXXX)
trap 'rm -rf "$OUT"' EXIT

(cd "$BUILD" && cpack -G DEB -B "$OUT" --config "$BUILD/CPackConfig.cmake") >"$OUT/cpack.log" 2>&1 || {
    cat "$OUT/cpack.log"
    fail "cpack -G DEB"
}
set -- "$OUT"/lumora_*.deb
[ $# = 1 ] && [ -f "$1" ] || fail "expected one lumora_*.deb in $OUT: $*"
DEB=$1

[ "$(dpkg-deb --field "$DEB" Package)" = lumora ] || fail "package name"
DEPENDS=$(dpkg-deb --field "$DEB" Depends)
need_dep() {
    for dep in "$@"; do
        echo "$DEPENDS" | tr ',' '\n' | sed 's/^ *//; s/ .*//' | grep -qx "$dep" ||
            fail "Depends lacks $dep: $DEPENDS"
    done
}
need_dep libc6 libstdc++6 libexpat1 libxerces-c3.2 libsqlite3-0

dpkg-deb --contents "$DEB" | awk '{print $6}' | sed 's|^\./|/|' >"$OUT/files"
need_file() {
    for f in "$@"; do
        grep -qx "$f" "$OUT/files" || fail "package lacks $f"
    done
}
need_file /usr/bin/kado /usr/bin/regsvr /usr/lib/lumora/libKadoCOM.so /usr/lib/lumora/libLumoraLogging.so \
    /usr/share/lumora/rulebooks/KadoIndexFile.xml /usr/share/lumora/rulebooks/bgmax.xml \
    /usr/share/lumora/tomdb.mdb /usr/share/lumora/vx.ini /usr/share/lumora/installation.html \
    /usr/share/man/man1/kado.1.gz
if [ "$VIEWER" = ON ]; then
    need_dep qt6-qpa-plugins libqt6webenginecore6-bin libqt6widgets6
    need_file /usr/lib/lumora/install /usr/share/applications/lumora-presentation.desktop \
        /usr/share/icons/hicolor/scalable/apps/lumora-presentation.svg
    if [ -f "$BUILD/viewer/app/LumoraPresentation" ]; then
        need_file /usr/bin/LumoraPresentation
    fi
fi
# Everything under /usr; nothing that shadows a system program or belongs to the source tree.
grep -v -e '^/usr/' -e '^/$' "$OUT/files" && fail "files outside /usr"
grep -x '/usr/bin/install' "$OUT/files" && fail "/usr/bin/install would take the place of install(1)"
grep -E '/samples/|\.py$|__pycache__' "$OUT/files" && fail "development files in the package"

# apt resolves the dependencies against Debian's package lists, when this machine has them.
if ls /var/lib/apt/lists/*_Packages >/dev/null 2>&1; then
    apt-get install --simulate "$DEB" >"$OUT/apt.log" 2>&1 || {
        cat "$OUT/apt.log"
        fail "apt cannot install the package"
    }
    grep -q '^Inst lumora ' "$OUT/apt.log" || fail "apt would not install lumora: $(tail -5 "$OUT/apt.log")"
else
    echo "note: no apt package lists on this machine; the apt install simulation is left out"
fi
echo "PASS: $(basename "$DEB"), Depends: $DEPENDS"
