#!/usr/bin/env bash
# Installs everything the build needs on a Debian machine and fetches zlib's source
# package, whose contrib/minizip unzip code we build with decryption enabled.
# Safe to run again: every step checks what is already there.
#   scripts/setup.sh        the host build
#   scripts/setup.sh --32   also what the 32-bit host build needs (ZENT_HOST_32BIT)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
deps="$root/.deps"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"

packages=(
  build-essential cmake ninja-build pkg-config
  zlib1g-dev libpng-dev libjpeg62-turbo-dev libgif-dev libossp-uuid-dev
  googletest libgtest-dev libgmock-dev libbenchmark-dev libwebp-dev
  openjdk-17-jdk-headless
  zip unzip python3 python3-pil dpkg-dev
  clang-14 libclang-rt-14-dev
)
host32=0
[ "${1:-}" = "--32" ] && host32=1
if [ $host32 -eq 1 ]; then
  # The multilib compiler, the i386 libraries and the 32-bit JDK. The uuid
  # development packages of two architectures cannot stand side by side: the host's
  # gives the header, the i386 runtime package the library.
  packages+=(
    g++-multilib
    zlib1g-dev:i386 libpng-dev:i386 libjpeg62-turbo-dev:i386 libgif-dev:i386 libossp-uuid16:i386
    libgtest-dev:i386 libgmock-dev:i386
    openjdk-17-jdk-headless:i386
  )
fi

need_update=0
if [ $host32 -eq 1 ] && ! dpkg --print-foreign-architectures | grep -qx i386; then
  $sudo dpkg --add-architecture i386
  need_update=1
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

src_list=/etc/apt/sources.list.d/zent-deb-src.sources
src_list_legacy=/etc/apt/sources.list.d/zent-deb-src.list
need_src=0
[ -d "$deps/zlib/contrib/minizip" ] || need_src=1

if [ ${#missing[@]} -gt 0 ] || [ $need_src -eq 1 ] || [ $need_update -eq 1 ]; then
  if [ $need_src -eq 1 ] && [ ! -f "$src_list" ] && [ ! -f "$src_list_legacy" ]; then
    # Source entries for the archives this machine already uses: each binary entry
    # of its own apt configuration, turned into a deb-src one. Security suites are
    # left out: their newer source versions are not always mirrored beside them.
    entries=$(for f in /etc/apt/sources.list.d/*.sources; do
      [ -f "$f" ] || continue
      awk 'BEGIN { RS = ""; ORS = "\n\n" }
           /(^|\n)Types:[^\n]*deb/ && !/(^|\n)Suites:[^\n]*-security/ { gsub(/Types:[^\n]*/, "Types: deb-src"); print }' "$f"
    done)
    if [ -n "$entries" ]; then
      printf '%s\n' "$entries" | $sudo tee "$src_list" >/dev/null
    fi
    lines=$(cat /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null |
      grep -v -- '-security' | sed -n -E 's/^[[:space:]]*deb[[:space:]]+/deb-src /p')
    if [ -n "$lines" ]; then
      printf '%s\n' "$lines" | $sudo tee "$src_list_legacy" >/dev/null
    fi
  fi
  $sudo apt-get update
fi

if [ ${#missing[@]} -gt 0 ]; then
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
fi

if [ $need_src -eq 1 ]; then
  mkdir -p "$deps"
  tmp=$(mktemp -d "$deps/zlib-src.XXXXXX")
  (cd "$tmp" && apt-get source --download-only zlib >/dev/null && dpkg-source -x --no-check ./zlib_*.dsc zlib >/dev/null)
  rm -rf "$deps/zlib"
  mv "$tmp/zlib" "$deps/zlib"
  rm -rf "$tmp"
fi

echo "setup: dependencies ready (minizip source in $deps/zlib/contrib/minizip)"
