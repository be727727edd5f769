#include "EditorRig.h"

#include <atomic>
#include <thread>

using namespace dovetone_test;

namespace qrlbench::detail
{
void makeWindowManagerAtoms();
}

// Editors come and go while the audio thread keeps processing: nothing crashes or races.
TEST (DovetoneFixEditorLifetime, OpenAndCloseWhileAudioRuns)
{
    DovetoneFixProcessor processor;
    processor.prepareToPlay (48000.0, 256);
    std::atomic<bool> running { true };

    std::thread audio ([&] {
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        juce::Random random (5);
        while (running.load())
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 256; ++i)
                    buffer.setSample (ch, i, 0.3f * (random.nextFloat() - 0.5f));
            processor.processBlock (buffer, midi);
        }
    });

    for (int i = 0; i < 50; ++i)
    {
        auto editor = std::make_unique<DovetoneFixEditor> (processor);
        editor->setDisplayQuery ([] { return std::optional<nui::FittedEditor::DisplayArea>(); });
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
        if (i % 10 == 0)
        {
            juce::Image image (juce::Image::ARGB, editor->getWidth(), editor->getHeight(), true);
            juce::Graphics g (image);
            editor->paintEntireComponent (g, true);
        }
    }

    running = false;
    audio.join();
}

// Updates queued for the editor (a mode switch from the host, a preset chosen, flashes and
// timers) that arrive after the host closed the window must not reach into it.
TEST (DovetoneFixEditorLifetime, QueuedUpdatesAfterClose)
{
    DovetoneFixProcessor processor;
    for (int round = 0; round < 4; ++round)
    {
        auto editor = std::make_unique<DovetoneFixEditor> (processor);
        editor->setDisplayQuery ([] { return std::optional<nui::FittedEditor::DisplayArea>(); });
        DovetoneFixEditorProbe p (*editor);
        p.autoButton().flash ("X", 50);
        editor->toggleProof();

        // Queued from another thread, as a host automating the switches would.
        std::thread host ([&processor, round] {
            setPlain (processor.apvts, "simple", (round % 2) == 0 ? 0.0f : 1.0f);
            setPlain (processor.apvts, "bypass", (round % 2) == 0 ? 1.0f : 0.0f);
            setPlain (processor.apvts, "cell", (round % 2) == 0 ? 1.0f : 0.0f);
        });
        host.join();
        p.presets().selectPreset (round);

        editor.reset();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (120);
    }
    SUCCEED();
}

// Closing the window while the picker's popup or the preset bar's "..." menu is open, then
// running the message loop: the menus go away without reaching into the gone editor.
/** Whether a popup menu is up: its own window, or (as the kit opens them) a child of the window. */
static bool anyMenuShown()
{
    std::function<bool (juce::Component&)> search = [&search] (juce::Component& c)
    {
        if (c.getName() == "menu" && c.isVisible())
            return true;
        for (auto* child : c.getChildren())
            if (search (*child))
                return true;
        return false;
    };
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (search (*desktop.getComponent (i)))
            return true;
    return false;
}

TEST (DovetoneFixEditorLifetime, CloseWithMenusOpen)
{
    qrlbench::detail::makeWindowManagerAtoms();
    DovetoneFixProcessor processor;
    for (int round = 0; round < 3; ++round)
    {
        auto window = std::make_unique<juce::DocumentWindow> ("Dovetone Fix", juce::Colours::black, 0, false);
        auto* editor = new DovetoneFixEditor (processor);
        window->setContentOwned (editor, true);
        window->addToDesktop (juce::ComponentPeer::windowAppearsOnTaskbar);
        window->setVisible (true);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
        DovetoneFixEditorProbe p (*editor);

        // Other programs on a shared test display can take the focus and close a menu at once,
        // so it is opened again (a few times at most) until one is seen open.
        const auto openMenus = [&p, round] {
            if (round != 1)
                p.micBox().showPopup();
            if (round != 0)
                p.presets().moreButton.triggerClick();
        };
        bool menuOpen = false;
        for (int attempt = 0; attempt < 5 && ! menuOpen; ++attempt)
        {
            openMenus();
            for (int waited = 0; waited < 1000 && ! menuOpen; waited += 20)
            {
                juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
                menuOpen = anyMenuShown();
            }
        }
        EXPECT_TRUE (menuOpen) << "round " << round;

        window.reset();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (250);
        juce::PopupMenu::dismissAllActiveMenus();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
    }
    SUCCEED();
}
