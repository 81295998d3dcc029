#!/usr/bin/env bash
# Installs everything the build needs on a Debian machine and fetches zlib's source
# package, whose contrib/minizip unzip code we build with decryption enabled.
# Safe to run again: every step checks what is already there.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
deps="$root/.deps"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"

packages=(
  build-essential cmake ninja-build pkg-config
  zlib1g-dev libpng-dev libjpeg62-turbo-dev libgif-dev libossp-uuid-dev
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  openjdk-17-jdk-headless
  zip unzip python3 python3-pil dpkg-dev
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

src_list=/etc/apt/sources.list.d/zent-deb-src.sources
need_src=0
[ -d "$deps/zlib/contrib/minizip" ] || need_src=1

if [ ${#missing[@]} -gt 0 ] || [ $need_src -eq 1 ]; then
  if [ $need_src -eq 1 ] && [ ! -f "$src_list" ]; then
    # Same archive as the binary packages, source entries only.
    $sudo tee "$src_list" >/dev/null <<'SRC'
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SRC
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
