#!/bin/sh
# Installs what building and testing Kivran needs on a fresh Debian 12
# machine.  Runs apt-get as root, or through sudo when not root.  Tk,
# tklib and a virtual X server (xvfb, xauth) run the Tk examples' tests.
set -eu
SUDO=""
if [ "$(id -u)" -ne 0 ]; then
    SUDO="sudo"
fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends \
    cmake make g++ tcl8.6 tcl8.6-dev tcllib tcl-thread \
    googletest libgtest-dev libbenchmark-dev valgrind binutils \
    tk tklib xvfb xauth >/dev/null
