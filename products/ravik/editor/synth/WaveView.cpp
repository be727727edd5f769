/*
 * Plots the waveform an oscillator's table gives at its current position, bent by the warp
 * setting, with captions for the frame and the FM amount. readState takes the parameters in one go
 * and tableFor turns the table value into a shared table; the timer, the caption methods and paint
 * all start from these two. The timer requests a repaint when a weighted sum of the parameters or
 * the table itself changes. paint blends two neighbouring frames into an array of points, finds
 * their peak, and then scales and strokes them.
 */
#include "WaveView.h"

#include "ParameterGesture.h"

#include <cmath>

namespace
{
const juce::Colour displayBackground { 0xFF0A0A10 };
const juce::Colour dimText { 0xFF8A8AA6 };

/** Whole percent of a raw WarpAmt. The parameter stores 40 % as 39.99999 after its normalised
    round trip, so a hair of tolerance keeps the caption equal to what the knob shows. */
int fmPercent (float warpAmount)
{
    // The tolerance is far below one percent, so 39.5 still shows as 39.
    return (int) (warpAmount + 1.0e-3f);
}
} // namespace

WaveView::WaveView (RavikProcessor& processorToUse, int oscillatorIndex, juce::Colour viewColour)
    : processor (processorToUse), prefix (oscillatorIndex == 0 ? "a" : "b"), colour (viewColour)
{
    setInterceptsMouseClicks (false, false);
    startTimer (timerIntervalMs);
}

WaveView::~WaveView()
{
    stopTimer();
}

int WaveView::slotForTableValue (float tableValue) noexcept
{
    // The fraction is dropped before the clamp, so 2.9 means slot 2, and values outside the range
    // end at slot 0 or 5.
    return juce::jlimit (0, 5, (int) tableValue);
}

WaveView::State WaveView::readState() const
{
    const auto& state = processor.apvts;
    State s;
    s.table = ravik_editor::rawParameterValue (state, prefix + "Table");
    s.pos = ravik_editor::rawParameterValue (state, prefix + "Pos");
    s.warp = ravik_editor::rawParameterValue (state, prefix + "Warp");
    s.warpAmount = ravik_editor::rawParameterValue (state, prefix + "WarpAmt");
    s.on = ravik_editor::rawParameterValue (state, prefix + "On");
    return s;
}

std::shared_ptr<ravik::Wavetable> WaveView::tableFor (const State& s) const
{
    // The shared pointer keeps the table alive for as long as the caller reads from it, even if
    // the slot is given another one meanwhile. Callers must expect null.
    return processor.tables.get (slotForTableValue (s.table));
}

void WaveView::timerCallback()
{
    if (! isShowing())
        return;

    const auto s = readState();
    auto table = tableFor (s);
    const auto address = table != nullptr ? (unsigned) (reinterpret_cast<std::uintptr_t> (table.get()) & 0xFFFFu) : 0u;
    const float signature = s.table * 977.0f + s.pos * 13.7f + s.warp * 131.0f + s.warpAmount * 7.3f + s.on * 3.0f
                            + (float) address;

    // The signature holds just the low 16 bits of the address, so the pointers are compared as
    // well. Because lastTable still owns the old table, a new one cannot turn up at the same
    // address and pass for it.
    if (std::abs (signature - lastSignature) > 0.0001f || table != lastTable)
    {
        lastSignature = signature;
        lastTable = std::move (table);
        ++repaintCount;
        repaint();
    }
}

juce::String WaveView::captionText() const
{
    const auto s = readState();
    const auto table = tableFor (s);
    if (table == nullptr || table->numFrames <= 0)
        return {};

    const int frames = table->numFrames;
    // With 64 frames and a position of 50, 63 * 0.5 = 31.5 is cut to 31 and the caption reads
    // 32/64.
    const int e = (int) ((float) (frames - 1) * s.pos * 0.01f);
    return table->name + "  " + juce::String (e + 1) + "/" + juce::String (frames);
}

juce::String WaveView::fmCaptionText() const
{
    const auto s = readState();
    const float amount = s.warpAmount * 0.01f;
    // Mode 4 shows its amount as text alone; in paint it leaves the trace unbent.
    if ((int) s.warp != 4 || amount <= 0.001f || tableFor (s) == nullptr)
        return {};
    return "FM " + juce::String (fmPercent (s.warpAmount)) + "%";
}

void WaveView::paint (juce::Graphics& g)
{
    const float W = juce::jmax ((float) getWidth() - 2.0f, 0.0f);
    const float H = juce::jmax ((float) getHeight() - 2.0f, 0.0f);

    g.setColour (displayBackground.withAlpha ((juce::uint8) 224));
    g.fillRoundedRectangle (1.0f, 1.0f, W, H, 6.0f);

    const auto s = readState();
    const auto table = tableFor (s);
    const bool on = s.on > 0.5f;

    g.setColour (colour.withAlpha ((juce::uint8) 64));
    g.drawRoundedRectangle (1.5f, 1.5f, juce::jmax (W - 1.0f, 0.0f), juce::jmax (H - 1.0f, 0.0f), 6.0f, 1.0f);

    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 15));
    // The line is W - 8 wide, so this test skips it when that would not be positive.
    if (W - 3.0f > 5.0f)
        g.fillRect (juce::Rectangle<float> (5.0f, (float) (int) (H * 0.5f + 1.0f), W - 8.0f, 1.0f));

    // Must come before the frame arithmetic and levelData, which need a table with at least one
    // frame.
    if (table == nullptr || table->numFrames <= 0)
    {
        g.setColour (dimText);
        g.setFont (juce::Font (9.5f));
        g.drawText ("NO TABLE", juce::Rectangle<float> (1.0f, 1.0f, W, H), juce::Justification::centred, false);
        return;
    }

    const int frames = table->numFrames;
    const float pos = s.pos * 0.01f, amount = s.warpAmount * 0.01f;
    const int mode = (int) s.warp;
    const float framePosition = (float) (frames - 1) * pos;
    const int e = (int) framePosition;
    const int frameA = juce::jlimit (0, frames - 1, e);
    const int frameB = juce::jlimit (0, frames - 1, juce::jmin (e + 1, frames - 1));
    // With 5 frames at 30 %, framePosition is 1.2: frames 1 and 2 are mixed with a blend of 0.2.
    // At the last frame both indices are the same.
    const float blend = framePosition - (float) e;
    const float* a = table->levelData (frameA, 0);
    const float* b = table->levelData (frameB, 0);

    std::array<float, numPoints> values {};
    float largest = 0.0001f;
    for (int i = 0; i < numPoints; ++i)
    {
        // Staying just short of 1 matters at the right edge: in case 1 with no warp, an x of
        // exactly 1 would wrap to 0 and throw the trace back to the start of the wave.
        float x = (float) i / 180.0f * 0.9995f;
        switch (mode)
        {
            // Repeats the wave from 1 to 8 times. At amount 0.5 the factor is 4.5, so x = 0.5
            // becomes 2.25 and wraps to 0.25.
            case 1: { const float v = (amount * 7.0f + 1.0f) * x; x = v - std::floor (v); break; }
            // At amount 0.5 the exponent is 4 and x = 0.5 reads the wave at 0.0625, stretching its
            // beginning across the view.
            case 2: x = std::pow (x, amount * 6.0f + 1.0f); break;
            case 3:
            {
                // w is the place where the wave's midpoint is drawn. At amount 0.5 it is 0.275, so
                // the first half is squeezed into 27.5 % of the width; at amount 1 it is still
                // 0.05, which keeps both divisors above zero.
                const float w = 0.5f - amount * 0.45f;
                x = x < w ? 0.5f / w * x : 0.5f / (1.0f - w) * (x - w) + 0.5f;
                break;
            }
            default: break;
        }

        const float f = juce::jlimit (0.0f, 2047.0f, x * 2047.0f);
        const int j = (int) f;
        const float t = f - (float) j;
        // Interpolates between samples first, then between frames. x = 0.25 gives f = 511.75,
        // three quarters of the way from sample 511 to 512. Sample j + 1 is read too, so a level
        // must extend one past the highest j.
        const float va = a[j] + (a[j + 1] - a[j]) * t;
        const float vb = b[j] + (b[j + 1] - b[j]) * t;
        values[(size_t) i] = va + (vb - va) * blend;
        largest = juce::jmax (largest, std::abs (values[(size_t) i]));
    }

    // Peaks are normalised to full height, but the gain stops at 1 / 0.3: a peak of 0.8 is drawn
    // at 1, while one of 0.15 reaches 0.5 and still looks quiet.
    const float scale = 1.0f / juce::jmax (largest, 0.3f);
    const float plotWidth = juce::jmax (W - 12.0f, 0.0f), plotHeight = juce::jmax (H - 10.0f, 0.0f);
    juce::Path trace;
    for (int i = 0; i < numPoints; ++i)
    {
        const float px = (float) i / 180.0f * plotWidth + 7.0f;
        const float py = (plotHeight * 0.5f + 6.0f)
                         - plotHeight * juce::jlimit (-1.2f, 1.2f, scale * values[(size_t) i]) * 0.46f;
        if (i == 0)
            trace.startNewSubPath (px, py);
        else
            trace.lineTo (px, py);
    }

    // The wide faint stroke goes first so that the thin line lies on top of its glow. Switching
    // the oscillator off dims the thin line alone.
    g.setColour (colour.withAlpha ((juce::uint8) 56));
    g.strokePath (trace, juce::PathStrokeType (3.4f, juce::PathStrokeType::curved, juce::PathStrokeType::butt));
    g.setColour (colour.withAlpha ((juce::uint8) (on ? 242 : 140)));
    g.strokePath (trace, juce::PathStrokeType (1.4f, juce::PathStrokeType::curved, juce::PathStrokeType::butt));

    const juce::Rectangle<float> captionArea (8.0f, 4.0f, juce::jmax (W - 14.0f, 0.0f), juce::jmax (H - 6.0f, 0.0f));
    g.setColour (colour.withAlpha ((juce::uint8) 191));
    g.setFont (juce::Font (8.5f, juce::Font::bold));
    // Built from the state and table already read for this paint, so the caption names the frame
    // the trace was drawn from.
    g.drawText (table->name + "  " + juce::String (e + 1) + "/" + juce::String (frames), captionArea,
                juce::Justification::topRight, false);
    if (mode == 4 && amount > 0.001f)
        g.drawText ("FM " + juce::String (fmPercent (s.warpAmount)) + "%", captionArea,
                    juce::Justification::bottomRight, false);
}
