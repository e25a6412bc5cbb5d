#!/bin/sh
# Builds the Debian package with CPack into a temporary folder and checks what apt would see: its
# files, its dependencies, and (where apt knows Debian's packages) that apt can install it. Where
# the machine allows it (root, a private mount namespace, overlayfs), apt really installs it into
# a throw-away copy of this system, with the source and build trees hidden, and the installed kado
# reads a sample there.
#
#   debian_package_test.sh BUILD_DIR SOURCE_DIR VIEWER(ON|OFF) SAMPLE
set -eu
BUILD=$1
SOURCE=$2
VIEWER=$3
SAMPLE=$4

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

OUT=$(mktemp -d /tmp/lumora-deb.XXXXXX)
trap 'rm -rf --one-file-system "$OUT"' EXIT

(cd "$BUILD" && "${CPACK:-cpack}" -G DEB -B "$OUT" --config "$BUILD/CPackConfig.cmake") >"$OUT/cpack.log" 2>&1 || {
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
need_dep libc6 libstdc++6 libexpat1 libsqlite3-0

dpkg-deb --contents "$DEB" | awk '{print $6}' | sed 's|^\./|/|' >"$OUT/files"
need_file() {
    for f in "$@"; do
        grep -qx "$f" "$OUT/files" || fail "package lacks $f"
    done
}
need_file /usr/bin/kado /usr/bin/regsvr /usr/lib/lumora/libKadoCOM.so /usr/lib/lumora/libLumoraLogging.so \
    /usr/share/lumora/rulebooks/KadoIndexFile.xml /usr/share/lumora/rulebooks/bgmax.xml \
    /usr/share/lumora/tomdb.mdb /usr/share/lumora/vx.ini /usr/share/lumora/installation.html \
    /usr/share/man/man1/kado.1.gz /usr/share/bash-completion/completions/kado /usr/share/doc/lumora/copyright
if [ "$VIEWER" = ON ]; then
    need_dep libqt6webenginecore6-bin libqt6widgets6
    need_file /usr/lib/lumora/install /usr/share/applications/lumora-presentation.desktop \
        /usr/share/icons/hicolor/scalable/apps/lumora-presentation.svg \
        /usr/lib/lumora/libLumoraValidation.so /usr/share/lumora/help/index.html \
        /usr/share/lumora/reports/BGMAX/bgmaxreport.xml /usr/share/lumora/html/Fileparts_temp.htm
    # The program is in the package once its folder is part of the build.
    if grep -qs 'viewer/app/cmake_install.cmake' "$BUILD/viewer/cmake_install.cmake"; then
        need_file /usr/bin/LumoraPresentation
    fi
fi
# Everything under /usr; nothing that shadows a system program or belongs to the source tree.
grep -v -e '^/usr/' -e '^/$' "$OUT/files" && fail "files outside /usr"
grep -x '/usr/bin/install' "$OUT/files" && fail "/usr/bin/install would take the place of install(1)"
grep -E '/samples/|\.py$|__pycache__|README' "$OUT/files" && fail "development files in the package"

# The copyright file in Debian's machine-readable form: a header and a Files paragraph covering
# everything, whose licence is spelt out in the file.
dpkg-deb --fsys-tarfile "$DEB" | tar -xO ./usr/share/doc/lumora/copyright >"$OUT/copyright" ||
    fail "the copyright file does not read"
grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' "$OUT/copyright" ||
    fail "the copyright file is not in the machine-readable format"
grep -qx 'Files: \*' "$OUT/copyright" || fail "the copyright file covers not every file"
license=$(sed -n 's/^License: //p' "$OUT/copyright" | head -1)
[ -n "$license" ] && [ "$(grep -cx "License: $license" "$OUT/copyright")" -ge 2 ] ||
    fail "the copyright file does not spell out its licence '$license'"

# apt resolves the dependencies against Debian's package lists, when this machine has them.
if ls /var/lib/apt/lists/*_Packages* >/dev/null 2>&1; then
    apt-get install --simulate "$DEB" >"$OUT/apt.log" 2>&1 || {
        cat "$OUT/apt.log"
        fail "apt cannot install the package"
    }
    grep -q '^Inst lumora ' "$OUT/apt.log" || fail "apt would not install lumora: $(tail -5 "$OUT/apt.log")"
else
    echo "note: no apt package lists on this machine; the apt install simulation is left out"
fi

# The real installation, on an overlay of this system that vanishes with the mount namespace.
if [ "$(id -u)" = 0 ] && unshare -m true 2>/dev/null; then
    mkdir -p "$OUT/upper" "$OUT/work" "$OUT/root"
    cp "$SAMPLE" "$OUT/sample.txt"
    # shellcheck disable=SC2016
    unshare -m sh -c '
        set -eu
        OUT=$1 SOURCE=$2 BUILD=$3 DEB=$4
        R=$OUT/root
        mount -t overlay overlay -o "lowerdir=/,upperdir=$OUT/upper,workdir=$OUT/work" "$R" || exit 77
        mount -t proc proc "$R/proc"
        mount --rbind /dev "$R/dev"
        mkdir -p "$R/root/e2e"
        cp "$DEB" "$OUT/sample.txt" "$R/root/e2e/"
        for hidden in "$SOURCE" "$BUILD" /tmp /etc/lumora; do
            [ -d "$R$hidden" ] && mount -t tmpfs tmpfs "$R$hidden"
        done
        chroot "$R" env -i PATH=/usr/bin:/bin:/usr/sbin:/sbin HOME=/root LANG=C.UTF-8 \
            DEBIAN_FRONTEND=noninteractive sh -c "
            set -e
            apt-get install -y --no-install-recommends /root/e2e/$(basename "$DEB") >/root/e2e/apt.log 2>&1 ||
                { tail -20 /root/e2e/apt.log; exit 1; }
            dpkg -s lumora | grep -q \"^Status: install ok installed\"
            cd /root/e2e
            kado identify sample.txt | grep BGMAX
            kado convert sample.txt -o sample.xml >/dev/null
            grep -q \"<record\" sample.xml
            man -w kado >/dev/null
            test -s /usr/share/doc/lumora/copyright
        "
    ' sh "$OUT" "$SOURCE" "$BUILD" "$DEB" && echo "installed with apt into an overlay of this system" || {
        code=$?
        [ "$code" = 77 ] || fail "apt install of the package into an overlay of this system"
        echo "note: no overlayfs here; the package was not installed for real"
    }
fi
echo "PASS: $(basename "$DEB"), Depends: $DEPENDS"
