#!/usr/bin/env bash
# Installs what the build and the tests need on Debian 12, by package name.
# Idempotent: asks dpkg first and calls apt-get only for what is missing. Package names given as
# arguments are installed as well (scripts/fuzz.sh adds its compiler that way).
set -euo pipefail

packages=(
  build-essential cmake ninja-build ccache pkg-config git lld
  qt6-base-dev qt6-base-dev-tools libgl-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libpugixml-dev libcrypto++-dev libzip-dev zlib1g-dev
  libpng-dev libjpeg62-turbo-dev libgif-dev
  libcurl4-openssl-dev
  xdg-utils clang-format clang-14 libclang-rt-14-dev
  libxml2-utils
  libreoffice-writer-nogui poppler-utils fonts-liberation2
  fonts-liberation
  xvfb xauth libxtst6
  libreoffice-calc-nogui
  qt6-translations-l10n
  "$@"
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get -o DPkg::Lock::Timeout=900 update -qq
  $SUDO apt-get -o DPkg::Lock::Timeout=900 install -y -qq --no-install-recommends "${missing[@]}" </dev/null
fi
