#!/usr/bin/env bash
# Installs every Debian package the project needs. Non-interactive and idempotent.
set -euo pipefail

packages=(
  # toolchain
  build-essential cmake ninja-build pkg-config ccache clang libclang-rt-14-dev git
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev
  # user interface (Qt 6 Widgets), fonts with Cyrillic, a virtual display for screenshots
  qt6-base-dev qt6-base-dev-tools libqt6opengl6-dev libgl-dev
  # printed pages read back in tests (pdftotext, pdftoppm)
  poppler-utils
  fonts-dejavu-core fonts-liberation xvfb xauth
  # software OpenGL under the virtual display (render windows drawn through OpenGL)
  libgl1-mesa-dri
  # databases: unixODBC with the SQLite and PostgreSQL drivers, PostgreSQL itself
  unixodbc unixodbc-dev libsqliteodbc odbc-postgresql libsqlite3-dev sqlite3 postgresql
  # network and crypto
  libcurl4-openssl-dev libsodium-dev iproute2
  # media: FFmpeg, FAAD2, XviD, audio output, GStreamer's RTSP server for camera simulators
  ffmpeg libavcodec-dev libavformat-dev libavutil-dev libswscale-dev libswresample-dev
  libfaad-dev libxvidcore-dev libasound2-dev
  libgstrtspserver-1.0-dev gstreamer1.0-tools gstreamer1.0-plugins-base gstreamer1.0-plugins-good
  gstreamer1.0-plugins-bad gstreamer1.0-plugins-ugly gstreamer1.0-libav gir1.2-gst-rtsp-server-1.0
  python3 python3-gi python3-gst-1.0
  # real FTP and SMTP peers for the senders' tests
  python3-pyftpdlib python3-aiosmtpd
  # stack traces in crash dumps
  libunwind-dev
  # a private session bus for the desktop-notification tests
  dbus-daemon
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ "${#missing[@]}" -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
echo "install-deps: all ${#packages[@]} packages present"
