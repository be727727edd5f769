#!/usr/bin/env bash
# Lets the C++ test write MIDI files and the events it expects into a folder, then reads them
# back with python3-mido. Usage: check_with_mido.sh <test binary> <python> <script> <folder>
set -eu
binary="$1" python="$2" script="$3" folder="$4"
rm -rf "$folder"
mkdir -p "$folder"
QRL_MIDO_DIR="$folder" "$binary" --gtest_filter=SongMidiFile.ReferenceFilesForAnIndependentReader
exec "$python" "$script" "$folder"
