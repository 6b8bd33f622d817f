#!/usr/bin/env bash
# Installs every Debian package the project needs. Non-interactive and idempotent.
set -euo pipefail

packages=(
  # toolchain
  build-essential cmake ninja-build pkg-config ccache mold clang libclang-rt-14-dev clang-format git
  # tests and benchmarks; stress-ng keeps the cores busy while the suite is tried under load
  libgtest-dev libgmock-dev libbenchmark-dev stress-ng
  # the UPnP search benchmark's baseline parser
  libxml2-dev
  # user interface (Qt 6 Widgets), fonts with Cyrillic, a virtual display for screenshots
  qt6-base-dev qt6-base-dev-tools libqt6opengl6-dev libgl-dev
  # printed pages read back in tests (pdftotext, pdftoppm)
  poppler-utils
  fonts-dejavu-core fonts-liberation xvfb xauth
  # input through the X server (XTest) and screen grabs in the real-display program tests
  xdotool imagemagick
  # software OpenGL under the virtual display (render windows drawn through OpenGL)
  libgl1-mesa-dri
  # databases: unixODBC with the SQLite and PostgreSQL drivers, PostgreSQL itself
  # (libpq: the baseline of the data layer's benchmark on PostgreSQL)
  unixodbc unixodbc-dev libsqliteodbc odbc-postgresql libsqlite3-dev sqlite3 postgresql libpq-dev
  # network and crypto
  libcurl4-openssl-dev libssl-dev libsodium-dev iproute2
  # media: FFmpeg, FAAD2, XviD, audio output, GStreamer's RTSP server for camera simulators
  ffmpeg libavcodec-dev libavformat-dev libavutil-dev libswscale-dev libswresample-dev
  libfaad-dev libxvidcore-dev libasound2-dev
  # the IP camera library's JPEG decoding (libjpeg-turbo)
  libjpeg62-turbo-dev
  libgstrtspserver-1.0-dev gstreamer1.0-tools gstreamer1.0-plugins-base gstreamer1.0-plugins-good
  gstreamer1.0-plugins-bad gstreamer1.0-plugins-ugly gstreamer1.0-libav gir1.2-gst-rtsp-server-1.0
  python3 python3-gi python3-gst-1.0
  # real FTP and SMTP peers for the senders' tests
  python3-pyftpdlib python3-aiosmtpd
  # the web server's password tool (htpasswd) that the NVR setup's remote-user page runs
  apache2-utils
  # an SNTP server on loopback for the NVR setup's internet-time exchange
  chrony
  # the time-zone database the machine registry's "Time Zones" key is made from
  tzdata
  # a real UPnP device (DLNA server) for the UPnP search's tests
  minidlna
  # the UPnP search's device finder (libupnp) and the camera discovery helper's address reading (Boost)
  libupnp-dev libboost-dev
  # the structured-storage service (compound files) of the map pictures, and a reader by others that checks them
  libgsf-1-dev python3-olefile
  # stack traces in crash dumps
  libunwind-dev
  # a private session bus for the desktop-notification tests
  dbus-daemon
  # the telephone senders' SIP voice line (libre, librem), its called party in
  # the tests (sipp) and the audio tool that makes and decodes their sound
  libre-dev librem-dev sip-tester sox
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ "${#missing[@]}" -gt 0 ]; then
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then
    if ! command -v sudo >/dev/null 2>&1; then
      echo "install-deps: missing packages (${missing[*]}); run this as root, or install sudo" >&2
      exit 1
    fi
    SUDO="sudo"
  fi
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
# The programs and Python modules that the tests, the fuzz runs and the run
# command start: a package that was installed but lacks one of them (or a
# name that changed between releases) shows here, not in the middle of a test.
programs=(cmake ninja clang clang++ ccache ffmpeg ffprobe pdftotext pdftoppm sqlite3 Xvfb xvfb-run xauth
  dbus-daemon ip runuser gst-launch-1.0 htpasswd sipp sox)
absent=()
for c in "${programs[@]}"; do command -v "$c" >/dev/null 2>&1 || absent+=("$c"); done
compgen -G '/usr/lib/postgresql/*/bin/initdb' >/dev/null || absent+=("initdb (PostgreSQL server)")
odbcinst -q -d 2>/dev/null | grep -qi sqlite3 || absent+=("the SQLite ODBC driver")
odbcinst -q -d 2>/dev/null | grep -qi postgresql || absent+=("the PostgreSQL ODBC driver")
/usr/bin/python3 - <<'PY' || absent+=("Python modules (above)")
import importlib.util, sys
need = ["pyftpdlib", "aiosmtpd", "gi"]
missing = [m for m in need if importlib.util.find_spec(m) is None]
if not missing:
    import gi
    for ns, ver in (("Gst", "1.0"), ("GstRtspServer", "1.0")):
        try:
            gi.require_version(ns, ver)
        except ValueError:
            missing.append("gi:" + ns)
if missing:
    print("install-deps: missing Python modules: " + ", ".join(missing), file=sys.stderr)
    sys.exit(1)
PY
if [ "${#absent[@]}" -gt 0 ]; then
  printf 'install-deps: installed, yet missing: %s\n' "${absent[@]}" >&2
  exit 1
fi
echo "install-deps: all ${#packages[@]} packages present, and the programs the build and tests start"
