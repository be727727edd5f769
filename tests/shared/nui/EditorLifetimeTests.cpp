// An editor built from the kit widgets, created and destroyed a hundred times, must leave nothing
// behind. Release builds have no framework leak detector, so the test measures the heap itself:
// bytes in use after a warm-up against bytes in use after a hundred more editors. The allocator's
// per-thread caches count freed blocks as in use, so the measurement runs in a child process of
// this binary with those caches switched off, where the figure is exact.
#include "AbControls.h"
#include "BypassVeil.h"
#include "FittedEditor.h"
#include "HeroDial.h"
#include "MacroButton.h"
#include "ModeToggle.h"
#include "NeonKnob.h"
#include "NeonLookAndFeel.h"

#include "KitPixels.h"
#include "KitTestProcessor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <limits>

namespace
{
/** Everything an effect editor is built from, set up as editors set it up. */
class KitEditor : public nui::FittedEditor
{
public:
    explicit KitEditor (nuitest::KitTestProcessor& p)
        : nui::FittedEditor (p), processor (p)
    {
        setDisplayQuery ([] { return std::optional<DisplayArea> ({ { 0, 0, 1280, 720 }, { 0, 0, 1280, 680 }, 1.0 }); });
        setLookAndFeel (&lookAndFeel);

        for (const auto* id : { "gain", "freq", "mix", "lowpass" })
            addAndMakeVisible (*knobs.emplace_back (std::make_unique<nui::NeonKnob> (p.state, id, juce::String (id).toUpperCase(), colours.accent)));

        heroDial = std::make_unique<nui::HeroDial> (p.state, "PUNCH", "AUTO", colours.accent,
                                                    std::vector<nui::HeroDial::Target> { { "a", 0.0f, 10.0f }, { "b", 100.0f, 50.0f } });
        addAndMakeVisible (*heroDial);

        macro = std::make_unique<nui::MacroButton> ("CELL FX", colours.secondary);
        macro->bindParameter (p.state, "cell");
        macro->onClick = [this] { macro->flash ("ON", 1400); };
        addAndMakeVisible (*macro);

        strip = std::make_unique<nui::AbControls> (p.state, "bypass", "match", colours.accent);
        strip->addHqToggle (p.state);
        strip->addMonitorSelector (p.state, "monitor", { "OFF", "PHONE", "LAPTOP", "CLUB" });
        strip->readout.setSources ([this] { return loudness.load(); }, [this] { return truePeak.load(); }, [] { return 1.0f; });
        addAndMakeVisible (*strip);

        modeToggle = std::make_unique<nui::ModeToggle> (p.state, "simple", colours.accent);
        modeToggle->onModeChanged = [this] (bool simple) { strip->setCompact (simple); };
        addAndMakeVisible (*modeToggle);

        veil = std::make_unique<nui::BypassVeil> (p.state, "bypass");
        addChildComponent (*veil);

        setSize (1320, 720);
        baseBounds = getLocalBounds();
        applyFitScale();
    }

    ~KitEditor() override
    {
        setLookAndFeel (nullptr);
    }

    void resized() override
    {
        auto area = getLocalBounds();
        auto header = area.removeFromTop (60).reduced (10);
        modeToggle->setBounds (header.removeFromRight (120));
        strip->setBounds (header);
        for (size_t i = 0; i < knobs.size(); ++i)
            knobs[i]->setBounds (20 + 90 * (int) i, 80, 80, 110);
        macro->setBounds (20, 220, 160, 60);
        heroDial->placeIn (area, getLocalBounds());
        veil->setBounds (getLocalBounds());
    }

    nuitest::KitTestProcessor& processor;
    const nui::ProductColours colours = nui::accents::dabro4Track;
    nui::NeonLookAndFeel lookAndFeel { colours };
    std::atomic<float> loudness { -14.2f }, truePeak { -1.5f };
    std::vector<std::unique_ptr<nui::NeonKnob>> knobs;
    std::unique_ptr<nui::HeroDial> heroDial;
    std::unique_ptr<nui::MacroButton> macro;
    std::unique_ptr<nui::AbControls> strip;
    std::unique_ptr<nui::ModeToggle> modeToggle;
    std::unique_ptr<nui::BypassVeil> veil;
};

/** Builds an editor, exercises it the way a session would, and destroys it. */
void runOneEditor (nuitest::KitTestProcessor& processor, int round)
{
    auto editor = std::make_unique<KitEditor> (processor);

    // Timers, asynchronous updates and host changes, each left pending for the destructor.
    editor->heroDial->timerCallback();
    editor->macro->timerCallback();
    editor->strip->readout.timerCallback();
    editor->heroDial->getDial().setValue (10.0 * (round % 4), juce::sendNotificationSync);
    editor->knobs[0]->getValueLabel().setText ("-3 dB", juce::sendNotificationSync);
    editor->modeToggle->setSimple (round % 2 == 0);
    processor.setReal ("bypass", (float) (round % 2));
    editor->veil->handleUpdateNowIfNeeded();
    editor->veil->timerCallback();
    editor->heroDial->beginGestures();   // left open: the destructor closes it
    editor->macro->flash ("DONE", 500);

    juce::Image image (juce::Image::ARGB, 1320, 720, false);
    juce::Graphics g (image);
    editor->paintEntireComponent (g, false);

    editor.reset();

    // Let posted messages (timers, async updates, deferred label refreshes) arrive and be freed.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
}

long long heapBytesInUse()
{
    // Posted messages of destroyed widgets are freed when they are dispatched, but on a loaded
    // machine a timer's message may still be in flight at any one reading. A leak stays in every
    // reading, a message in flight does not: the lowest of several readings counts.
    long long lowest = std::numeric_limits<long long>::max();
    for (int reading = 0; reading < 8; ++reading)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
        lowest = std::min (lowest, (long long) mallinfo2().uordblks);
    }
    return lowest;
}

constexpr const char* noThreadCache = "glibc.malloc.tcache_count=0";

bool allocatorCachesAreOff()
{
    const char* tunables = std::getenv ("GLIBC_TUNABLES");
    return tunables != nullptr && juce::String (tunables).contains (noThreadCache);
}

/** Runs this test again in a child process without the allocator's per-thread caches. */
void runInChildWithoutAllocatorCaches()
{
    const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile);
    const char* previous = std::getenv ("GLIBC_TUNABLES");
    const juce::String saved = previous != nullptr ? juce::String (previous) : juce::String();
    setenv ("GLIBC_TUNABLES", noThreadCache, 1);

    juce::ChildProcess child;
    const bool started = child.start (juce::StringArray { self.getFullPathName(),
                                                          "--gtest_filter=EditorLifetime.AHundredEditorsLeaveNothingBehind" });

    if (previous != nullptr)
        setenv ("GLIBC_TUNABLES", saved.toRawUTF8(), 1);
    else
        unsetenv ("GLIBC_TUNABLES");

    ASSERT_TRUE (started);
    const auto output = child.readAllProcessOutput();
    ASSERT_TRUE (child.waitForProcessToFinish (60000)) << output;
    EXPECT_EQ (child.getExitCode(), 0u) << output;
    EXPECT_TRUE (output.contains ("[  PASSED  ] 1 test")) << output;
}

TEST (EditorLifetime, AHundredEditorsLeaveNothingBehind)
{
    if (! allocatorCachesAreOff())
    {
        runInChildWithoutAllocatorCaches();
        return;
    }

    nuitest::KitTestProcessor processor;
    nuitest::GestureCounter gestures (processor);

    // Warm-up: fonts, glyph caches, the timer thread and the message queue reach their size.
    for (int round = 0; round < 20; ++round)
        runOneEditor (processor, round);

    // Two batches of a hundred: a leak grows the heap in both, by at least 100 x 32 bytes each,
    // while a one-off growth (a message queue or timer list reaching a larger capacity when a
    // loaded machine lets more messages pile up) shows in one batch at most.
    long long growth[2] = {};
    for (auto& grew : growth)
    {
        const auto before = heapBytesInUse();

        for (int round = 0; round < 100; ++round)
            runOneEditor (processor, round);

        grew = heapBytesInUse() - before;
    }

    EXPECT_LT (std::min (growth[0], growth[1]), 1024LL) << "heap grew by " << growth[0] << " and " << growth[1] << " bytes";
    EXPECT_TRUE (gestures.balanced());
}

} // namespace
