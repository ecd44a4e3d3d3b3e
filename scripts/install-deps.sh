#!/bin/sh
# Installs what building and testing Kivran needs on a fresh Debian 12
# machine, and says what it does: the packages already present are
# skipped, the missing ones are named and installed with apt-get (as
# root, or through sudo when not root).  Safe to run again.  Tk, tklib
# and a virtual X server (xvfb, xauth) run the Tk examples' tests.
set -eu
PACKAGES="cmake make g++ pkg-config tcl8.6 tcl8.6-dev tcllib tcl-thread \
    libsuitesparse-dev googletest libgtest-dev libbenchmark-dev valgrind \
    binutils parallel tk tklib xvfb xauth"

missing=""
for p in $PACKAGES; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null \
	    | grep -q "install ok installed"; then
	missing="$missing $p"
    fi
done
if [ -z "$missing" ]; then
    echo "==> install-deps: all build and test dependencies are installed"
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
