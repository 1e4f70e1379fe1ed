#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing need, or
# the packages named as arguments; packages already present are skipped.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config clang libclang-rt-14-dev clang-format-14
  libgtest-dev libgmock-dev libbenchmark-dev
  nlohmann-json3-dev libcurl4-openssl-dev libsodium-dev libarchive-dev libasio-dev
  libgtk-3-dev libwebkit2gtk-4.1-dev libnotify-dev libcpp-httplib-dev libssl-dev
  libidn2-dev
  nodejs python3 xvfb xauth openbox dbus dbus-x11 dunst libnotify-bin xdotool x11-utils
  imagemagick ca-certificates curl ccache
)
[ $# -gt 0 ] && packages=("$@")

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$package")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=()
[ "$(id -u)" -ne 0 ] && sudo=(sudo)
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq "${missing[@]}"
