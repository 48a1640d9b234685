#!/usr/bin/env bash
# Builds varzelun-deck.exe, the desktop program varzelun.exe and the libraries without a toolkit for
# 64-bit Windows with MinGW-w64,
# in BUILD_DIR (default build-windows): first what Debian does not have built for Windows, into
# BUILD_DIR/deps (SQLite and Expat from Debian's own source packages, GoogleTest from
# /usr/src/googletest), then the project with cmake/mingw-w64-x86_64.cmake, then the installer and
# the portable zip (scripts/package-windows.sh). Installs the packages it needs when they are missing
# (scripts/install-deps.sh windows). With --tests, builds the tests too.
#
# Debian's sources are fetched with apt's own configuration under BUILD_DIR/apt: the machine's apt
# sources, as deb-src entries, with lists and caches of its own, so that the machine's apt is left as
# it was.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
tests=OFF
build=""
for argument in "$@"; do
    case "$argument" in
    --tests) tests=ON ;;
    -*)
        echo "usage: $0 [--tests] [BUILD_DIR]" >&2
        exit 2
        ;;
    *) build=$argument ;;
    esac
done
build=${build:-build-windows}
mkdir -p "$build"
build=$(cd "$build" && pwd)
deps=$build/deps
jobs=${JOBS:-4}
host=x86_64-w64-mingw32

"$root/scripts/install-deps.sh" windows

# The machine's sources (one-line .list files and deb822 .sources files) turned into source entries.
private_apt() {
    local apt=$build/apt
    mkdir -p "$apt/parts" "$apt/lists/partial" "$apt/cache/archives/partial"
    : >"$apt/sources.list"
    rm -f "$apt/parts/"*
    if [ -f /etc/apt/sources.list ]; then
        sed -n 's/^[[:space:]]*deb[[:space:]]/deb-src /p' /etc/apt/sources.list >"$apt/sources.list"
    fi
    local file
    for file in /etc/apt/sources.list.d/*.list; do
        [ -f "$file" ] || continue
        sed -n 's/^[[:space:]]*deb[[:space:]]/deb-src /p' "$file" >"$apt/parts/$(basename "$file")"
    done
    for file in /etc/apt/sources.list.d/*.sources; do
        [ -f "$file" ] || continue
        sed 's/^Types:.*/Types: deb-src/' "$file" >"$apt/parts/$(basename "$file")"
    done
    apt_options=(-o "Dir::Etc::SourceList=$apt/sources.list" -o "Dir::Etc::SourceParts=$apt/parts"
        -o "Dir::State::Lists=$apt/lists" -o "Dir::Cache=$apt/cache" -o "APT::Sandbox::User=root")
    apt-get "${apt_options[@]}" update -qq
}

# SQLite's single-file build from Debian's source package, as a static library with a pkg-config file.
build_sqlite() {
    [ -f "$deps/lib/libsqlite3.a" ] && return
    private_apt
    local source=$build/sqlite-source
    rm -rf "$source"
    mkdir -p "$source"
    (cd "$source" && apt-get "${apt_options[@]}" source -qq sqlite3 >/dev/null)
    local tree
    tree=$(find "$source" -mindepth 1 -maxdepth 1 -type d -name 'sqlite3-*' | head -1)
    if [ ! -f "$tree/sqlite3.c" ]; then
        (cd "$tree" && ./configure --disable-tcl >/dev/null && make -j"$jobs" sqlite3.c >/dev/null)
    fi
    mkdir -p "$deps/lib/pkgconfig" "$deps/include"
    "$host-gcc-posix" -O2 -DSQLITE_THREADSAFE=1 -DSQLITE_ENABLE_COLUMN_METADATA -DSQLITE_ENABLE_FTS5 \
        -DSQLITE_ENABLE_MATH_FUNCTIONS -DSQLITE_ENABLE_UNLOCK_NOTIFY -c "$tree/sqlite3.c" -o "$build/sqlite3.o"
    "$host-gcc-ar-posix" rcs "$deps/lib/libsqlite3.a" "$build/sqlite3.o"
    cp "$tree/sqlite3.h" "$tree/sqlite3ext.h" "$deps/include/"
    local version
    version=$(sed -n 's/^#define SQLITE_VERSION[[:space:]]*"\(.*\)"/\1/p' "$tree/sqlite3.h")
    cat >"$deps/lib/pkgconfig/sqlite3.pc" <<PC
prefix=$deps
libdir=\${prefix}/lib
includedir=\${prefix}/include

Name: SQLite
Description: SQL database engine, built for Windows
Version: $version
Libs: -L\${libdir} -lsqlite3
Cflags: -I\${includedir}
PC
}

# Expat from Debian's source package, as a static library with its pkg-config file; its users are
# compiled with XML_STATIC, which a static Expat on Windows needs (no DLL imports).
build_expat() {
    [ -f "$deps/lib/libexpat.a" ] && return
    private_apt
    local source=$build/expat-source
    rm -rf "$source"
    mkdir -p "$source"
    (cd "$source" && apt-get "${apt_options[@]}" source -qq expat >/dev/null)
    local tree
    tree=$(find "$source" -mindepth 1 -maxdepth 1 -type d -name 'expat-*' | head -1)
    # The library's own tree is the folder expat/ of Debian's source, beside its packaging.
    [ -f "$tree/CMakeLists.txt" ] || tree=$tree/expat
    cmake -S "$tree" -B "$build/expat" -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" -DCMAKE_INSTALL_PREFIX="$deps" \
        -DEXPAT_SHARED_LIBS=OFF -DEXPAT_BUILD_TOOLS=OFF -DEXPAT_BUILD_EXAMPLES=OFF -DEXPAT_BUILD_TESTS=OFF \
        -DEXPAT_BUILD_DOCS=OFF -DEXPAT_BUILD_PKGCONFIG=ON >/dev/null
    # Debian's fixes, taken from later releases, test XML_DTD == 1, as those releases define it; the
    # CMake files of this one define it empty.
    sed -i 's/^#define XML_DTD$/#define XML_DTD 1/' "$build/expat/expat_config.h"
    cmake --build "$build/expat" -j"$jobs" >/dev/null
    cmake --install "$build/expat" >/dev/null
    sed -i 's/^Cflags: \(.*\)$/Cflags: \1 -DXML_STATIC/' "$deps/lib/pkgconfig/expat.pc"
}

# GoogleTest from the sources Debian's googletest package installs.
build_googletest() {
    [ -f "$deps/lib/libgtest.a" ] && return
    cmake -S /usr/src/googletest -B "$build/googletest" -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" -DCMAKE_INSTALL_PREFIX="$deps" \
        -Dgtest_disable_pthreads=OFF >/dev/null
    cmake --build "$build/googletest" -j"$jobs" >/dev/null
    cmake --install "$build/googletest" >/dev/null
}

# Build steps that run a program built here (the sample deck, test discovery) run it under Wine, in the
# prefix of the build's own that the toolchain file names.
export WINEPREFIX=$build/project/wine WINEDEBUG=-all
mkdir -p "$build/project"
trap 'wineserver -k 2>/dev/null || true' EXIT
[ -d "$WINEPREFIX" ] || wineboot -i >/dev/null 2>&1

build_sqlite
build_expat
if [ "$tests" = ON ]; then
    build_googletest
fi

export PKG_CONFIG_LIBDIR=$deps/lib/pkgconfig
cmake -S "$root" -B "$build/project" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" -DCMAKE_FIND_ROOT_PATH="$deps" -DVARZELUN_SQLITE3_ARCHIVE="$deps/lib/libsqlite3.a" \
    -DVARZELUN_WERROR=ON -DVARZELUN_BUILD_SHELL=OFF -DVARZELUN_BUILD_TESTS="$tests" -DVARZELUN_BUILD_BENCH=OFF
cmake --build "$build/project" -j"$jobs"
echo "Built $build/project/src/tools/varzelun-deck.exe (run it with WINEPREFIX=$WINEPREFIX)"
echo "Built $build/project/src/win32/varzelun.exe (scripts/e2e-windows.sh $build runs it end to end)"
"$root/scripts/package-windows.sh" "$build"
if [ "$tests" = ON ]; then
    echo "Built the tests in $build/project (run them with ctest there, WINEPREFIX=$WINEPREFIX WINEDEBUG=-all,"
    echo "or all of the Windows checks with scripts/test-windows.sh). Not run under Wine (tests/not-under-wine.txt):"
    grep -v '^#' "$root/tests/not-under-wine.txt" | grep . | awk -F'\t' '{ printf "  %s: %s\n", $1, $2 }'
fi
