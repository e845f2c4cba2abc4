#!/usr/bin/env bash
# Installs the Debian packages a build needs. Idempotent: asks apt only for
# what is missing.
#   scripts/setup.sh          what building and running the program needs
#   scripts/setup.sh --all    also the tests, sanitizer and fuzz builds,
#                             benchmarks, screenshots and package checks
set -euo pipefail

# Compiler, CMake and the libraries the program links.
packages=(
  build-essential cmake pkg-config
  libpugixml-dev libxml2-dev zlib1g-dev libarchive-dev libwxgtk3.2-dev
  libre2-dev libyaml-cpp-dev                     # user-agent patterns: matching, reading the list
  tzdata uap-core                                # time zones; the user-agent pattern list
)
if [ "${1:-}" = "--all" ]; then
  packages+=(
    clang libclang-rt-dev clang-format             # fuzz targets, the format check
    libgtest-dev libgmock-dev googletest libbenchmark-dev
    libxml2-utils libexpat1-dev                    # xmllint for tests; expat beside libxml2 in the benchmark
    time python3                                   # benchmarks, reading CSV back
    xvfb xauth imagemagick                         # window tests and screenshot
    chromium                                       # the HTML report rendered for its screenshot
    dpkg-dev file man-db groff-base                # the .deb and its checks
    desktop-file-utils appstream lintian
    tmux bash-completion                           # completion typed into an interactive bash
    bzip2 xz-utils zstd                            # compressed logs made in the tests
  )
elif [ $# -gt 0 ]; then
  echo "usage: $0 [--all]" >&2
  exit 2
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

# Root installs directly (sudo may not exist there); others go through sudo.
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "Installing: ${missing[*]}" >&2
$SUDO env DEBIAN_FRONTEND=noninteractive apt-get update -qq
$SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
