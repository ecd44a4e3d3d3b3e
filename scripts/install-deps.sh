#!/bin/sh
# Installs what Kivran needs on a fresh Debian 12 machine, and says what
# it does: the packages already present are skipped, the missing ones are
# named and installed with apt-get (as root, or through sudo when not
# root).  Safe to run again.
#
#   sh scripts/install-deps.sh build    what building the extension and
#                                       running Tcl scripts with it need
#   sh scripts/install-deps.sh          that and what the tests need too
#
# LLVM's development files (llvm-dev) let the build make machine code for
# hot models; the package then opens the LLVM library (libllvm) at run
# time, and interprets the models where it is missing.
#
# The tests need GoogleTest, valgrind, binutils (nm, for the export
# check), tcllib and tcl-thread (comparisons, threads), GNU parallel (the
# process ensemble), Tk, tklib and the Img package with a virtual X server
# (the Tk examples' pictures), lintian (the Debian package's check) and
# Google Benchmark (the benchmarks).
set -eu
BUILD_PACKAGES="cmake make g++ pkg-config tcl8.6 tcl8.6-dev libsuitesparse-dev \
    llvm-dev"
TEST_PACKAGES="googletest libgtest-dev libbenchmark-dev valgrind binutils \
    tcllib tcl-thread parallel tk tklib libtk-img xvfb xauth lintian"
case "${1:-all}" in
build) PACKAGES=$BUILD_PACKAGES; WHAT="build" ;;
all) PACKAGES="$BUILD_PACKAGES $TEST_PACKAGES"; WHAT="build and test" ;;
*)
    echo "usage: sh scripts/install-deps.sh ?build?" >&2
    exit 2
    ;;
esac

missing=""
for p in $PACKAGES; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null \
	    | grep -q "install ok installed"; then
	missing="$missing $p"
    fi
done
if [ -z "$missing" ]; then
    echo "==> install-deps: all $WHAT dependencies are installed"
    exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
    SUDO="sudo"
fi
export DEBIAN_FRONTEND=noninteractive
echo "==> install-deps: installing$missing"
echo "==> install-deps: apt-get update"
$SUDO apt-get update -q
echo "==> install-deps: apt-get install (a few minutes on a fresh machine)"
# shellcheck disable=SC2086
$SUDO apt-get install -y -q --no-install-recommends $missing
echo "==> install-deps: done"
