#!/usr/bin/env bash
# Installs what building, running and testing Quorvel needs on Debian 12,
# then configures and builds into build/. Safe to run again.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  build-essential cmake pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-translations-l10n libgl-dev
  qt6-l10n-tools qt6-tools-dev
  libxcb1-dev libxcb-ewmh-dev libxcb-icccm4-dev libxcb-res0-dev libxcb-dpms0-dev
  libgtest-dev libgmock-dev googletest
  xvfb xauth x11-utils xdotool openbox imagemagick
  fonts-wqy-microhei fonts-arphic-ukai fonts-arphic-uming
  qt6-webengine-dev qt6-pdf-dev libreoffice-impress-nogui bubblewrap
  libmpv-dev libasound2-dev ffmpeg
  dpkg-dev file lintian x11-xserver-utils procps dbus-daemon
  mosquitto mosquitto-clients libmosquitto-dev openssl strace rabbitmq-server
  libcurl4-openssl-dev libssl-dev python3-aiosmtpd nginx-light curl
  qt6-httpserver-dev qt6-websockets-dev prometheus prometheus-node-exporter
  nginx-light gnupg apt-utils polkitd nodejs curl
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update
  "${sudo_cmd[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
fi

# The Flash player (Ruffle) comes from npm into third_party/ruffle/, and the
# install copies it to Terminal/ruffle/. Without it Flash clips are skipped.
if ! command -v npm >/dev/null 2>&1; then
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y --no-install-recommends npm
fi
if [ ! -f third_party/ruffle/node_modules/@ruffle-rs/ruffle/ruffle.js ]; then
  npm ci --prefix third_party/ruffle --no-audit --no-fund
fi

cmake -S . -B build -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-RelWithDebInfo}"
cmake --build build -j2
