/*
 * Times the offline render of a generated one-minute song to a WAV file in a temporary folder. The
 * song is handed to a live processor and put into one request, which every iteration renders again
 * to the same target.
 */
#include "RavikProcessor.h"
#include "SongRenderer.h"

#include "RealTime.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace
{

/** A minute of four lanes: bass, chords, an eighth-note lead on the synth patch and a plucked lane
    with its own instrument. */
std::shared_ptr<ravik::Song> makeMinuteSong()
{
    auto song = std::make_shared<ravik::Song>();
    song->tempo = 120.0;
    song->lanes.resize (4);

    const int chord[] = { 0, 4, 7 };
    const int lead[] = { 72, 74, 76, 79, 81, 79, 76, 74 };

    // 120 beats of 0.5 s make the minute. Note times are in seconds, so changing the tempo alone
    // would not move them.
    for (int beat = 0; beat < 120; ++beat)
    {
        const double t = beat * 0.5;
        song->lanes[0].notes.push_back ({ t, 0.45, 36 + (beat / 8) % 5, 0.9f });

        // Every fourth beat, so a chord of 1.9 s ends 0.1 s before the next. At beat 20 the shift
        // is 1, giving 61, 65 and 68.
        if (beat % 4 == 0)
            for (int k : chord)
                song->lanes[1].notes.push_back ({ t, 1.9, 60 + k + (beat / 16) % 3, 0.7f });

        song->lanes[2].notes.push_back ({ t, 0.2, lead[beat % 8], 0.8f });
        song->lanes[2].notes.push_back ({ t + 0.25, 0.2, lead[(beat + 3) % 8], 0.6f });
        // Steps of 5 modulo 12 visit all twelve semitones from 55 to 66 before repeating.
        song->lanes[3].notes.push_back ({ t + 0.125, 0.3, 55 + (beat * 5) % 12, 0.8f });
    }

    auto pluck = std::make_shared<ravik::LaneInstrument>();
    pluck->kind = 1;
    song->lanes[3].instrument = pluck;
    return song;
}

void songRenderOfAMinuteOfFourLanes (benchmark::State& state)
{
    // createTempFile only picks an unused name, so the folder still has to be created.
    const auto folder = juce::File::createTempFile ("songrenderbench");
    folder.createDirectory();
    const auto target = folder.getChildFile ("minute.wav");

    RavikProcessor live;   // the default sound, as a user would render it
    const auto song = makeMinuteSong();
    live.setSong (song);
    const auto request = ravik::SongRenderer::makeRequest (live, *song, -1, target, {});
    const auto frames = ravik::SongRenderer::totalFrames (ravik::SongRenderer::lastNoteEnd (*song), request.tail,
                                                          request.sampleRate);

    for (auto _ : state)
    {
        const auto outcome = ravik::SongRenderer::runSongRender (request);

        if (! outcome.success)
        {
            // SkipWithError does not leave the loop by itself; after the break the folder is still
            // deleted.
            state.SkipWithError (outcome.message.toRawUTF8());
            break;
        }
    }

    qrlbench::reportRealTime (state, static_cast<double> (frames));
    folder.deleteRecursively();
}

BENCHMARK (songRenderOfAMinuteOfFourLanes)->Unit (benchmark::kMillisecond)->Iterations (3)->UseRealTime();

} // namespace
