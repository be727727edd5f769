#!/usr/bin/env bash
# Builds the libFuzzer targets of the file readers (clang, AddressSanitizer, UndefinedBehavior-
# Sanitizer) into build-fuzz/ and runs each for a bounded time, all at once, from a seed corpus
# the targets write themselves plus compressed songs encoded here. Any crash, leak, sanitizer
# report or input that takes over 10 s fails the run; the input that did it is kept in
# build-fuzz/findings/<target>/.
#
#   QRL_FUZZ_SECONDS  seconds per target (default 60)
#   QRL_JOBS          build jobs (default: all cores)
#   QRL_FUZZ_BUILD_DIR
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${QRL_FUZZ_BUILD_DIR:-$here/build-fuzz}"
seconds="${QRL_FUZZ_SECONDS:-60}"
jobs="${QRL_JOBS:-$(nproc)}"
targets=(song_file_fuzzer wavetable_file_fuzzer preset_file_fuzzer asset_bundle_fuzzer)

CC=clang CXX=clang++ cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQRL_BUILD_FUZZERS=ON >/dev/null
cmake --build "$build" --parallel "$jobs" --target "${targets[@]}"

work="$build/run"
rm -rf "$work"
mkdir -p "$work"

# Compressed seeds from the targets' own WAV seed, through independent encoders.
seed_songs() {
  local corpus="$1" source="$1/pcm16.wav"
  [ -f "$source" ] || return 0
  ffmpeg -y -loglevel error -i "$source" "$corpus/song.flac" || true
  ffmpeg -y -loglevel error -i "$source" -c:a libvorbis "$corpus/song.ogg" || true
  ffmpeg -y -loglevel error -i "$source" -c:a libopus "$corpus/song.opus.ogg" || true
  ffmpeg -y -loglevel error -i "$source" -c:a aac -b:a 96k "$corpus/song.m4a" || true
  lame --quiet -b 96 "$source" "$corpus/song.mp3" || true
  # A chained Ogg whose second link has another rate and channel count.
  ffmpeg -y -loglevel error -f lavfi -i sine=f=330:d=0.5:r=22050 -ac 1 -c:a libvorbis "$corpus/link.ogg" || true
  [ -f "$corpus/song.ogg" ] && [ -f "$corpus/link.ogg" ] && cat "$corpus/song.ogg" "$corpus/link.ogg" > "$corpus/chained.ogg" || true
}

pids=()
for t in "${targets[@]}"; do
  corpus="$work/$t/corpus"
  findings="$build/findings/$t"
  mkdir -p "$corpus" "$findings"
  QRL_FUZZ_WRITE_SEEDS="$corpus" "$build/fuzz/$t" -runs=0 >/dev/null 2>&1
  case "$t" in song_file_fuzzer|wavetable_file_fuzzer) seed_songs "$corpus" ;; esac
  (
    cd "$work/$t"
    ASAN_OPTIONS="detect_leaks=1:allocator_may_return_null=1" UBSAN_OPTIONS="print_stacktrace=1" \
      "$build/fuzz/$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2560 -malloc_limit_mb=2048 \
      -max_len=262144 -seed=1 -print_final_stats=1 -artifact_prefix="$findings/" "$corpus" >"$work/$t.log" 2>&1
  ) &
  pids+=($!)
done

failed=0
for i in "${!targets[@]}"; do
  if wait "${pids[$i]}"; then
    echo "fuzz: ${targets[$i]} ran clean for ${seconds} s ($(grep -m1 -o 'stat::number_of_executed_units: *[0-9]*' "$work/${targets[$i]}.log" | grep -o '[0-9]*$') inputs)"
  else
    failed=1
    echo "fuzz: ${targets[$i]} FAILED; log: $work/${targets[$i]}.log, input in $build/findings/${targets[$i]}/"
    tail -n 40 "$work/${targets[$i]}.log"
  fi
done
exit $failed
