/*
 * Turns one audio file, dropped or picked after a click, into the table of the CAPTURED slot, and
 * draws the zone that reports the outcome. Both routes end in importFile, which tries the file as
 * a stack of frames and captures a note from it only when it is no stack. A failure sets the
 * message and returns before the slot or the oscillator parameter is touched, so the earlier table
 * stays in use. paint shows the message and reads the slot afresh each time.
 */
#include "WavetableDropZone.h"

#include "FactoryWavetables.h"
#include "PageWidgets.h"
#include "ParameterGesture.h"
#include "WavetableCapture.h"
#include "SongFileReading.h"
#include "WavetableStack.h"

#include <cmath>

WavetableDropZone::WavetableDropZone (RavikProcessor& processorToUse) : processor (processorToUse)
{
    setTooltip ("Wavetable import + capture-lite. Click to browse.");
}

WavetableDropZone::~WavetableDropZone() = default;

void WavetableDropZone::importFile (const juce::File& file)
{
    const auto fileName = file.getFileName();

    // Separates two cases in which no table comes back: with a reason the file is refused, without
    // one it is simply not a stack and is tried as a note.
    juce::String failure;
    if (auto stack = loadWavetableStack (file, &failure))
    {
        processor.setCapturedTable (std::move (stack));
        message = "Imported wavetable stack: " + fileName;
    }
    else if (failure.isNotEmpty())
    {
        message = "Could not import " + fileName + ": " + failure + ".";
        repaint();
        return;
    }
    else
    {
        std::shared_ptr<ravik::Wavetable> table;
        {
            auto reader = wavetable_import::openReader (file);
            const double rate = reader != nullptr ? reader->sampleRate() : 0.0;
            // The rate is checked before it is multiplied and cast to a frame count below.
            // isfinite is needed because NaN fails both range comparisons and would slip through
            // them.
            if (reader == nullptr || ! std::isfinite (rate) || rate < wavetable_import::minSampleRate
                || rate > wavetable_import::maxSampleRate)
            {
                message = "Could not read " + fileName;
                repaint();
                return;
            }

            // At most 20 s of at most two channels: the capture averages the channels, and a
            // bounded read keeps a hostile header from asking for gigabytes.
            const auto wanted = (juce::int64) (rate * wavetable_import::captureSeconds);
            const int channels = juce::jmin (reader->numChannels(), 2);
            auto read = ravik::audioio::readFrames (*reader, wanted, channels);
            // Only invalid samples end the import here; after any other read error, whatever was
            // decoded still goes to the pitch search.
            if (read.error == ravik::audioio::SongFileReader::invalidSamplesReason)
            {
                message = "Could not import " + fileName + ": " + read.error + ".";
                repaint();
                return;
            }

            table = ravik::capture::captureWavetable (read.audio, rate, wavetable_import::tableNameFor (file));
        }

        if (table == nullptr)
        {
            message = "No stable pitch found in " + fileName + " - try a cleaner sustained note.";
            repaint();
            return;
        }

        // Finite samples can still overflow while the table is built, so the result is checked
        // too, as the stack loader does with its own.
        if (! wavetable_import::isFinite (*table))
        {
            message = "Could not import " + fileName + ": " + wavetable_import::tableOverflowReason + ".";
            repaint();
            return;
        }

        // Read before the move, which leaves the pointer null.
        const int frames = table->numFrames;
        processor.setCapturedTable (std::move (table));
        message = "Captured note -> " + juce::String (frames) + "-frame table. POSITION replays its timbre.";
    }

    // Reached only after a successful import by either route; it switches oscillator A to the new
    // table.
    ravik_editor::writeParameterGesture (processor.apvts, "aTable", (float) capturedSlot);
    repaint();
}

bool WavetableDropZone::isInterestedInFileDrag (const juce::StringArray& files)
{
    // One matching name is enough and case does not matter, so "PAD.WAV" counts. The contents are
    // judged only on import.
    for (const auto& name : files)
        for (const auto* extension : { ".wav", ".aif", ".aiff", ".flac", ".mp3" })
            if (name.endsWithIgnoreCase (extension))
                return true;
    return false;
}

void WavetableDropZone::fileDragEnter (const juce::StringArray&, int, int)
{
    dragOver = true;
    repaint();
}

void WavetableDropZone::fileDragExit (const juce::StringArray&)
{
    dragOver = false;
    repaint();
}

void WavetableDropZone::filesDropped (const juce::StringArray& files, int, int)
{
    // A drop ends the drag without a fileDragExit, so the highlight has to be cleared here as
    // well.
    dragOver = false;
    if (! files.isEmpty())
        importFile (juce::File (files[0]));
    repaint();
}

void WavetableDropZone::mouseUp (const juce::MouseEvent&)
{
    // Kept as a member because the dialog outlives this call.
    chooser = std::make_unique<juce::FileChooser> ("Import wavetable or note", juce::File(),
                                                   "*.wav;*.aif;*.aiff;*.flac;*.mp3");
    juce::Component::SafePointer<WavetableDropZone> safeThis (this);
    chooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                          [safeThis] (const juce::FileChooser& fc) {
                              // This test comes first because the zone may have been deleted while
                              // the dialog was open. A cancelled dialog leaves the message and the
                              // table unchanged.
                              if (safeThis == nullptr)
                                  return;
                              ravik_editor::returnKeyboardFocusToEditor (*safeThis);
                              const auto result = fc.getResult();
                              if (result.existsAsFile())
                                  safeThis->importFile (result);
                          });
}

juce::String WavetableDropZone::capturedSlotLine() const
{
    const auto table = processor.tables.get (capturedSlot);
    if (table == nullptr)
        return {};
    // The placeholder is what an empty slot holds: it has no name or frames worth telling.
    if (table->name == ravik::factory::capturedPlaceholderName)
        return "CAPTURED SLOT: empty";
    // A table named PAD with one frame gives "CAPTURED SLOT: PAD  (1 frame)".
    return "CAPTURED SLOT: " + table->name + "  (" + juce::String (table->numFrames)
           + (table->numFrames == 1 ? " frame)" : " frames)");
}

void WavetableDropZone::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    // The cast selects the withAlpha overload that counts from 0 to 255 rather than 0 to 1: 204 is
    // 80 percent opaque, and 242 during a drag about 95.
    g.setColour (juce::Colour (0xFF0A0A10).withAlpha ((juce::uint8) (dragOver ? 242 : 204)));
    g.fillRoundedRectangle (0.0f, 0.0f, (float) w, (float) h, 8.0f);

    g.setColour (colour.withAlpha ((juce::uint8) (dragOver ? 230 : 102)));
    const float dashes[] = { 5.0f, 4.0f };
    const float x0 = 6.0f, y0 = 6.0f, x1 = (float) w - 6.0f, y1 = (float) h - 6.0f;
    g.drawDashedLine ({ x0, y0, x1, y0 }, dashes, 2, 1.2f);
    g.drawDashedLine ({ x0, y1, x1, y1 }, dashes, 2, 1.2f);
    g.drawDashedLine ({ x0, y0, x0, y1 }, dashes, 2, 1.2f);
    g.drawDashedLine ({ x1, y0, x1, y1 }, dashes, 2, 1.2f);

    g.setColour (juce::Colour (0xFF8A8AA6));
    g.setFont (juce::Font (11.0f));
    // The sizes are held at zero or more, because a zone narrower than 28 pixels would otherwise
    // give a negative width.
    g.drawFittedText (message, { 14, 8, juce::jmax (w - 28, 0), juce::jmax (h - 16, 0) }, juce::Justification::centred, 3);

    const auto line = capturedSlotLine();
    if (line.isNotEmpty())
    {
        const int inner = juce::jmax (h - 8, 0);
        const int m = juce::jmin (inner, 14);
        g.setColour (colour.withAlpha ((juce::uint8) 217));
        g.setFont (juce::Font (9.5f, juce::Font::bold));
        g.drawText (line, juce::Rectangle<int> (14, inner - m + 4, juce::jmax (w - 28, 0), m), juce::Justification::centred,
                    false);
    }
}
