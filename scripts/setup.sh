#!/bin/bash
# Installs what the build and the tests need on a Debian 12 machine, only
# what is missing: MinGW-w64, 32-bit Wine (with the i386 architecture) and
# Wine's 64-bit loader beside it (wine64: the 64-bit prefix in which the
# 32-bit programs meet the redirection of 64-bit Windows), Xvfb, CMake, Ninja,
# GoogleTest, clang with its fuzzer runtime, valgrind, ImageMagick, and
# python3-samba (a second reader of the Group Policy files for the tests).
# Needs root (or sudo).
set -euo pipefail

PACKAGES=(
  cmake ninja-build g++ python3
  libgtest-dev googletest libbenchmark-dev
  mingw-w64 g++-mingw-w64-i686-posix gcc-mingw-w64-i686-posix binutils-mingw-w64-i686
  wine wine32:i386 wine64 fonts-wine
  xvfb xauth x11-utils xdotool imagemagick
  clang libclang-rt-14-dev valgrind
  python3-samba
)

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -eq 0 ]; then exit 0; fi

echo "installing: ${missing[*]}"
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  $SUDO dpkg --add-architecture i386
fi
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
