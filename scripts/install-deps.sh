#!/usr/bin/env bash
# Installs every Debian package Quorvel needs to build, run, test and benchmark.
# The README and .ci/run both call this script; keep the list here and nowhere else.
set -euo pipefail

PACKAGES=(
  # build
  build-essential cmake ninja-build pkg-config
  # libraries
  qt6-base-dev qt6-base-dev-tools libqt6svg6
  qt6-translations-l10n  # Qt's own dialogs in Chinese (qtbase_zh_CN)
  libmdb3 mdbtools-dev mdbtools
  libgsf-1-dev libpugixml-dev
  libcurl4-openssl-dev libcpp-httplib-dev
  libqrencode-dev  # the phone lookup's QR code
  # signed price lists and HTTPS: OpenSSL 3 (Ed25519, TLS), the system's CA store, and the
  # openssl command line that makes the tests' certificates
  libssl-dev ca-certificates openssl
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev
  zlib1g-dev  # the export tests write zip bombs by hand
  python3 python3-xlrd python3-openpyxl python3-xlwt python3-olefile
  unicode-data  # Unihan_Readings: the filter's pinyin table is made from it at build time
  # the phone lookup's page runs in a real headless browser; its QR code is read back by zbarimg
  chromium chromium-driver python3-selenium zbar-tools
  # the quote tests read PDFs back (pdftotext, pdffonts)
  poppler-utils
  # fonts for the window, and the one a quote's PDF embeds (TrueType outlines, which Qt embeds)
  fonts-arphic-uming fontconfig
  # locale for the tests
  locales
  # install and package: the menu entry's and AppStream data's validators, what
  # cpack -G DEB needs to work out the package's dependencies (dpkg-shlibdeps, file), and
  # lintian, which checks the package against Debian policy
  desktop-file-utils appstream dpkg-dev file lintian
)

if [ "$(id -u)" -ne 0 ]; then SUDO=sudo; else SUDO=; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update
$SUDO apt-get install -y --no-install-recommends "${PACKAGES[@]}"
