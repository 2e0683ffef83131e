#!/usr/bin/env bash
# Builds the Debian packages quorvel-terminal and quorvel-console from the
# CMake build into build/packages/ (CPack's DEB generator; see packaging/).
#
#   ./scripts/package.sh                    build/ (configured and built first
#                                           when it is not)
#   QUORVEL_BUILD_DIR=other ./scripts/package.sh
#   QUORVEL_PACKAGE_VERSION=2.0.17 ./scripts/package.sh
#                                           the packages' full Debian version,
#                                           which the programs report too:
#                                           the project's version and a build
#                                           number (kept in the build's cache
#                                           until given again)
#
# Needs dpkg-dev (dpkg-shlibdeps) and file, which scripts/setup.sh installs.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${QUORVEL_BUILD_DIR:-build}
for tool in dpkg-shlibdeps file cpack; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "package.sh: $tool is missing; run ./scripts/setup.sh first" >&2
    exit 1
  fi
done
if [ ! -f third_party/ruffle/node_modules/@ruffle-rs/ruffle/ruffle.js ]; then
  echo "package.sh: Ruffle is missing (third_party/ruffle/); run ./scripts/setup.sh first," \
       "or the terminal plays no Flash clips" >&2
  exit 1
fi

version_option=()
if [ -n "${QUORVEL_PACKAGE_VERSION:-}" ]; then
  version_option=(-DQUORVEL_PACKAGE_VERSION="$QUORVEL_PACKAGE_VERSION")
fi
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-RelWithDebInfo}" "${version_option[@]}"
elif [ ${#version_option[@]} -gt 0 ]; then
  cmake "$build" "${version_option[@]}"
fi
cmake --build "$build" -j2

out="$(cd "$build" && pwd)/packages"
rm -f "$out"/quorvel-terminal_*.deb "$out"/quorvel-console_*.deb
(cd "$build" && cpack -G DEB -B "$out")
rm -rf "$out/_CPack_Packages"
ls -1 "$out"/*.deb
