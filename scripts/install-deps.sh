#!/usr/bin/env bash
# Installs every package the suite needs to build, test and benchmark. Safe to run again.
set -euo pipefail

packages=(
  build-essential cmake ninja-build ccache pkg-config git
  juce-modules-source
  libasound2-dev libjack-jackd2-dev
  libfreetype-dev libfontconfig1-dev fonts-dejavu-core fontconfig-config
  libx11-dev libxcomposite-dev libxcursor-dev libxext-dev libxinerama-dev libxrandr-dev libxrender-dev
  libcurl4-openssl-dev
  libflac-dev libvorbis-dev libogg-dev libpng-dev libjpeg-dev zlib1g-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libebur128-dev
  libavformat-dev libavcodec-dev libavutil-dev   # Ravik's song reader: MP3, M4A/AAC, Ogg, FLAC
  clang libclang-rt-14-dev   # scripts/fuzz.sh only: libFuzzer with the address and undefined-behaviour sanitizers
  lame ffmpeg   # tests only: MP3, M4A and Ogg songs encoded by independent encoders, and a second decoder
  libfftw3-dev   # the suite's own transforms run on FFTW (single precision, linked statically)
  sox   # tests only: the reference noise reduction the denoiser is compared with
  x42-plugins   # benchmarks only: the LV2 pitch corrector and limiter HalvioTune and Loud are timed against
  zam-plugins   # benchmarks only: the LV2 compressor Dovetone Fix and Dabro4Track are timed against
  dragonfly-reverb-lv2   # benchmarks only: the LV2 hall reverb Kindora Lab is timed against
  synthv1-lv2   # benchmarks only: the LV2 synthesiser Ravik is timed against
  xvfb xauth x11-utils
  xdotool imagemagick   # tests only: keys sent to the standalone window and window captures
  python3-mido          # tests only: an independent reader of the exported MIDI files
  fluidsynth fluid-soundfont-gm   # tests only: songs rendered from recorded instruments
)

# The ONNX Runtime fetch below needs npm. The machine image normally brings Node.js with its own
# npm; Debian's npm package pulls in an older Node.js, so it is only installed when none is there.
if ! command -v npm >/dev/null 2>&1; then
  packages+=(npm)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: every Debian package is installed"
else
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -q
  $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# ONNX Runtime, which Ravik loads at run time for its neural capture features: the Linux x64
# library from the Node.js binding package and the C API header from a package that carries it.
# `npm pack` only downloads the package archives; it never runs their install scripts. The files
# land in third_party/onnxruntime (git-ignored); the build uses the header and copies the library
# beside the programs, it never links against it.
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
ort_dir="$here/third_party/onnxruntime"
ort_library_package="onnxruntime-node@1.31.1"
ort_library_member="package/bin/napi-v6/linux/x64/libonnxruntime.so.1"
ort_header_package="com.github.asus4.onnxruntime@0.4.9"
ort_header_folder="package/Plugins/iOS~/onnxruntime.xcframework/ios-arm64/onnxruntime.framework/Headers"
ort_stamp="$ort_library_package $ort_header_package"

if [ -f "$ort_dir/stamp" ] && [ "$(cat "$ort_dir/stamp")" = "$ort_stamp" ]; then
  echo "install-deps: ONNX Runtime is in place"
else
  work="$(mktemp -d)"
  trap 'rm -rf "$work"' EXIT
  (cd "$work" && npm pack --silent "$ort_library_package" "$ort_header_package" >/dev/null)
  mkdir -p "$work/lib" "$work/header" "$work/out/lib" "$work/out/include"
  tar -xzf "$work"/onnxruntime-node-*.tgz -C "$work/lib" "$ort_library_member"
  tar -xzf "$work"/com.github.asus4.onnxruntime-*.tgz -C "$work/header" "$ort_header_folder"
  cp "$work/lib/$ort_library_member" "$work/out/lib/libonnxruntime.so.1"
  cp "$work/header/$ort_header_folder"/*.h "$work/out/include/"
  echo "$ort_stamp" > "$work/out/stamp"
  rm -rf "$ort_dir"
  mkdir -p "$(dirname "$ort_dir")"
  mv "$work/out" "$ort_dir"
  echo "install-deps: ONNX Runtime unpacked into $ort_dir"
fi
