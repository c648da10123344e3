#!/usr/bin/env bash
# Installs every Debian package the project builds, runs and tests with.
# Later work only adds to this list. Safe to run again: apt skips what is present.
set -euo pipefail

PACKAGES=(
    build-essential cmake ninja-build pkg-config ccache git time lld
    juce-modules-source
    libssl-dev libyaml-cpp-dev libspdlog-dev libfmt-dev
    libwebsocketpp-dev libasio-dev rapidjson-dev libcurl4-openssl-dev
    libfluidsynth-dev librubberband-dev
    libgtest-dev libgmock-dev libbenchmark-dev
    xvfb xauth timgm6mb-soundfont fluid-soundfont-gm python3-mido
    # The remote-control server's end-to-end test runs a stock client (tests/vapi/end_to_end.py)
    python3-websockets
    # The chord-symbol font is made from DejaVu Sans by scripts/make_chords_font.py
    python3-fonttools fonts-dejavu-core
    # JUCE's Linux back ends and the codecs it is built against here
    libasound2-dev libfreetype-dev libfontconfig1-dev
    libx11-dev libxrandr-dev libxinerama-dev libxcursor-dev libxext-dev libxcomposite-dev
    libgl-dev
    # The lyrics viewer's web view: JUCE's browser compiles against WebKitGTK's headers
    # and loads the libraries at run time
    libwebkit2gtk-4.0-dev libgtk-3-dev
    libflac-dev libvorbis-dev libogg-dev libpng-dev libjpeg-dev zlib1g-dev
    # The sanitized test build (test.sh) and the fuzz harnesses (scripts/fuzz.sh): clang
    # and its sanitizer and libFuzzer runtimes
    clang libclang-rt-14-dev
    # The layout check (scripts/check-format.sh): Debian's clang-format 14
    clang-format
    # Driving the built application under Xvfb by hand: keys, clicks and screenshots
    xdotool imagemagick x11-apps
    # JUCE's JACK back end compiles against JACK's headers (libjack-dev); the live tests
    # run a JACK server on its dummy back end (jackd), reached through ALSA's JACK
    # plug-in (libasound2-plugins), and record it with a JACK client of their own
    libjack-dev jackd1 libasound2-plugins
    # bench/scripts/idle-cost.sh with DEVICE=jack uses the same JACK dummy device; perf
    # and strace for the profiles behind its figures
    linux-perf strace
)
# A machine on JACK 2 keeps it: its packages stand in for JACK 1's.
if dpkg-query -W -f='${Status}' jackd2 2>/dev/null | grep -q "install ok installed"; then
    PACKAGES=("${PACKAGES[@]/#libjack-dev/libjack-jackd2-dev}")
    PACKAGES=("${PACKAGES[@]/#jackd1/jackd2}")
fi

missing=()
for p in "${PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
    SUDO=""
    [ "$(id -u)" -ne 0 ] && SUDO="sudo"
    echo "Installing: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    $SUDO apt-get update -q
    $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
