#!/bin/sh
# full-disk.sh mount|umount DIR
# A full disk for the tests of what a failed write leaves behind: a 64 KiB
# tmpfs at DIR, filled up. Mounting needs root; without it nothing is
# mounted, DIR stays an ordinary folder and those tests say they skip.
set -u
case "${1:-}" in
  mount)
    mkdir -p "$2"
    if ! mountpoint -q "$2"; then
      mount -t tmpfs -o size=64k tmpfs "$2" 2>/dev/null || exit 0
    fi
    dd if=/dev/zero of="$2/fill" bs=4096 2>/dev/null
    exit 0 ;;
  umount)
    if mountpoint -q "$2"; then umount "$2"; fi
    rmdir "$2" 2>/dev/null
    exit 0 ;;
  *)
    echo "usage: full-disk.sh mount|umount DIR" >&2
    exit 2 ;;
esac
