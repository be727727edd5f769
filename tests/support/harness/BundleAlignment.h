#pragma once

#include "Vst3Host.h"

namespace qrltest
{

/** One host setting: the block size it plays and the size it prepared for (0: the same). */
struct HostBlocks
{
    int blockSize = 512;
    int preparedSize = 0;
};

struct AlignmentOptions
{
    std::vector<double> sampleRates { 44100.0, 48000.0, 96000.0, 192000.0 };
    std::vector<HostBlocks> blocks { { 64 }, { 333 }, { 512 }, { 2048 }, { 64, 8192 } };
    /** Each quality mode (HQ/eco, live): settings applied to every instance before preparing. */
    std::vector<Settings> modes { Settings {} };
    /** Applied with the bypass on the bypassed instance (a loudness match off, for one). */
    Settings bypassSettings;
    /** The factory start changes neither pitch nor time, so a processed impulse must peak at the
        reported latency (within peakTolerance, plus the swing): its first peak that reaches half
        the output's largest magnitude, so echoes and tails after it do not count. */
    bool processedPeakAtLatency = true;
    int peakTolerance = 1;
    /** How far, in samples at a rate, random time modulation (a humaniser) may move the output:
        0 means two fresh instances must render bit for bit the same. */
    std::function<int (double sampleRate)> swingSamples;
    /** Settings under which the processed output must line up with the dry track (the null
        settings): their compensated cross-correlation lag must be 0. */
    std::vector<Settings> nullModes;
};

/** Through a built bundle, at every rate, host block setting and mode: a bypassed impulse comes
    out exactly at the latency the host was told (and a bypassed noise burst is the input delayed
    by it, exactly); a processed impulse peaks there when processedPeakAtLatency; two instances
    render the same input identically (or, with swing, with peaks no further apart than the
    swing); and what the host compensates lines the bypassed output, and the output of every
    null mode, up with the dry track (cross-correlation lag 0). One set of instances per mode is
    re-prepared for each rate and block setting. */
HarnessResult checkVst3Alignment (Vst3Bundle& bundle, const AlignmentOptions& options);

/** The lag (within +-maxLag) at which output, moved earlier by `compensation` samples as a host
    compensating that latency moves it, best matches the dry input: 0 when they line up. */
int compensatedLag (const juce::AudioBuffer<float>& input, const juce::AudioBuffer<float>& output,
                    int compensation, int maxLag);

struct LatencyThreadOptions
{
    RunSetup setup;
    /** Settings switched between runs; each should move the latency. */
    std::vector<Settings> changes;
    int blocksPerRun = 8;
};

/** The processor is prepared on the message thread, then played on a thread of its own (the
    audio thread) while the settings change between runs, and the message loop turns between
    runs. A listener registered on the processor must never be called about the latency on the
    audio thread, must hear every change, and the processor must end up reporting the latency
    its last mode has (that of a fresh instance prepared in it). */
HarnessResult checkLatencyReportsOffTheAudioThread (const ProcessorFactory& factory, const LatencyThreadOptions& options);

} // namespace qrltest
