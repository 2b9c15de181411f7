#!/usr/bin/env bash
# Installs the Debian packages the tests need when they are missing (make test runs this).
# The end-to-end tests render the door's console with tmux, an independent terminal emulator.
# A caller on a socket is played by the netkit telnet client; socat is a front end of the host recipes.
# The door is run as an ordinary user through setpriv (util-linux) where file permissions matter.
# The fuzz targets are built with clang and its libFuzzer runtime.
# clang-format checks the sources' layout against .clang-format (make format-check).
set -eu
packages=(tmux telnet socat util-linux cmake ninja-build g++ googletest libgtest-dev libgmock-dev libbenchmark-dev clang-14 libclang-rt-14-dev
          clang-format-14)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "installing test packages: ${missing[*]}"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo=sudo
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
