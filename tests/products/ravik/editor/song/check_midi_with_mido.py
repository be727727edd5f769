"""Reads the exported MIDI files with mido and compares them with the expected events."""
import json
import pathlib
import sys

import mido


def main(folder: pathlib.Path) -> int:
    cases = json.loads((folder / "expected.json").read_text())
    failures = []
    for case in cases:
        midi = mido.MidiFile(folder / case["file"])
        where = case["file"]
        if midi.type != 1 or midi.ticks_per_beat != 960:
            failures.append(f"{where}: type {midi.type}, division {midi.ticks_per_beat}")
        tempos = [m.tempo for t in midi.tracks for m in t if m.type == "set_tempo"]
        if len(tempos) != 1:
            failures.append(f"{where}: {len(tempos)} tempo events")
            continue
        seconds_per_tick = tempos[0] / 1e6 / 960
        expected_tempo = int(60_000_000 / case["tempo"])
        if tempos[0] != expected_tempo:
            failures.append(f"{where}: tempo {tempos[0]} != {expected_tempo}")
        if len(midi.tracks) != len(case["tracks"]):
            failures.append(f"{where}: {len(midi.tracks)} tracks")
            continue
        for track, want in zip(midi.tracks, case["tracks"]):
            names = [m.name for m in track if m.type == "track_name"]
            if names != [want["name"]]:
                failures.append(f"{where}: names {names} != {want['name']}")
            tick = 0
            ons, offs = [], []
            for m in track:
                tick += m.time
                if m.type == "note_on" and m.velocity > 0:
                    ons.append((m.channel + 1, m.note, tick))
                elif m.type == "note_off" or (m.type == "note_on" and m.velocity == 0):
                    offs.append((m.channel + 1, m.note, tick))
                if m.type == "note_on" and not 1 <= m.velocity <= 127:
                    failures.append(f"{where}: note-on velocity {m.velocity}")
            if len(ons) != len(want["notes"]):
                failures.append(f"{where}/{want['name']}: {len(ons)} note-ons, want {len(want['notes'])}")
                continue
            for (channel, note, on_tick), (w_channel, w_note, w_start, w_end) in zip(ons, want["notes"]):
                if channel != w_channel or note != w_note:
                    failures.append(f"{where}: note {note}/{channel} != {w_note}/{w_channel}")
                if abs(on_tick * seconds_per_tick - w_start) > seconds_per_tick:
                    failures.append(f"{where}: start {on_tick * seconds_per_tick:.6f} != {w_start}")
                ends = sorted(t for c, n, t in offs if c == channel and n == note and t > on_tick)
                if not ends or abs(ends[0] * seconds_per_tick - w_end) > seconds_per_tick:
                    found = ends[0] * seconds_per_tick if ends else None
                    failures.append(f"{where}: note {note} at {w_start} ends at {found}, want {w_end}")
    for line in failures:
        print("FAIL:", line)
    print(f"{len(cases)} files read by mido, {len(failures)} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(pathlib.Path(sys.argv[1])))
