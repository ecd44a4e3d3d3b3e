#!/bin/sh
# Builds the Debian package from a build folder (default ./build), checks
# it with lintian (any error fails), installs it with apt, and checks it from a folder outside the source tree the way
# a user would: the system tclsh loads the package from the system's Tcl
# path, a C program builds with pkg-config and a C++ program with CMake's
# find_package(Kivran), both from the code of doc/native.md, and both run.
# Then removes the package again.  Needs root or sudo; refuses to run when
# a kivran package is installed already, so as not to replace it.
set -eu
cd "$(dirname "$0")/.."
SRC=$(pwd)
BUILD=$(cd "${1:-build}" && pwd)
SUDO=""
if [ "$(id -u)" -ne 0 ]; then
    SUDO="sudo"
fi
if dpkg-query -W -f='${Status}' kivran 2>/dev/null | grep -q "ok installed"; then
    echo "package-check: a kivran package is installed already; remove it first" >&2
    exit 1
fi

echo "==> package-check: building the module and the Debian package"
cmake --build "$BUILD" -j "$(nproc)" --target kivran
rm -f "$BUILD"/kivran_*.deb
(cd "$BUILD" && cpack -G DEB)
DEB=$(ls "$BUILD"/kivran_*.deb)

echo "==> package-check: lintian $DEB"
if ! command -v lintian >/dev/null; then
    echo "package-check: lintian is missing (sh scripts/install-deps.sh installs it)" >&2
    exit 1
fi
lintian --fail-on error "$DEB"

WORK=$(mktemp -d /tmp/kivran-package-check.XXXXXX)
cleanup() {
    echo "==> package-check: removing the package"
    $SUDO apt-get remove -y -q kivran >/dev/null || true
    rm -rf "$WORK"
}
trap cleanup EXIT
echo "==> package-check: apt-get install $DEB"
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q "$DEB"

cd "$WORK"
# Nothing of the source or build tree may be found from here.
unset TCLLIBPATH PKG_CONFIG_PATH CMAKE_PREFIX_PATH || true

echo "==> package-check: tclsh, package require Kivran"
cat >decay.tcl <<'TCL'
set version [package require Kivran]
set where [lindex [package ifneeded Kivran $version] end-1]
set s [::kivran::odesolv -rtol 1e-10 -atol 1e-12 x {-$x}]
set t 0.0
set x 1.0
$s run 1
set error [expr {abs($x - exp(-1))}]
puts "Kivran $version from $where: x(1) = $x, error $error"
exit [expr {$error > 1e-8}]
TCL
tclsh decay.tcl | tee tcl.out
grep -q "from /usr/lib/tcltk/kivran" tcl.out || {
    echo "package-check: the package was not loaded from /usr/lib/tcltk" >&2
    exit 1
}
test -f /usr/share/man/man3/kivran.3tcl.gz
test -f /usr/share/doc/kivran/copyright
test -f /usr/share/doc/kivran/examples/robertson.tcl

tclsh "$SRC/scripts/doc-snippets.tcl" "$SRC/doc/native.md" "$WORK"

echo "==> package-check: C program, pkg-config --cflags --libs kivran"
# (-lm for the program's own cos and exp.)
# shellcheck disable=SC2046
cc -std=c11 -Wall -Wextra -Werror snippets.c -o native_c \
    $(pkg-config --cflags --libs kivran) -lm
./native_c

echo "==> package-check: C++ program, find_package(Kivran)"
mkdir cxx
cp snippets.cpp cxx/native.cpp
cat >cxx/CMakeLists.txt <<'CMAKE'
cmake_minimum_required(VERSION 3.16)
project(native_check CXX)
find_package(Kivran 1.0 REQUIRED)
add_executable(native_cpp native.cpp)
target_link_libraries(native_cpp PRIVATE Kivran::kivran)
CMAKE
cmake -S cxx -B cxx/build >/dev/null
cmake --build cxx/build
./cxx/build/native_cpp
echo "==> package-check: passed"
