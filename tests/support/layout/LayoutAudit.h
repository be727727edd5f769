#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <vector>

/** A layout audit of a component tree as a user meets it: what is shown lies inside its parent
    and the window, clickable things do not sit on one another and are big enough to hit, texts
    fit their boxes at their fonts, and popups open inside the window. Every check returns
    readable findings ("Editor/NeonKnob \"OUTPUT\"/FineSlider: 18x18 px < 24 px") so one test
    run lists every fault. Message thread only. */
namespace layout_audit
{

using Findings = std::vector<juce::String>;

/** A text a custom component paints, for the text-fit check: the text, the font it is drawn
    at and the area (in the component's own coordinates) it has to fit into. maxLines above 1
    lets the text wrap onto that many lines. */
struct PaintedText
{
    juce::String text;
    juce::Font font;
    juce::Rectangle<float> area;
    int maxLines = 1;
};

struct Options
{
    /** Smallest width or height of an interactive control, in the tree's units. */
    int minimumControlSize = 24;
    /** How far a label's text may be squashed horizontally before it counts as not fitting. */
    float minimumHorizontalScale = 0.85f;
    /** Rounding slack, in pixels, for containment, overlap and text width. */
    float tolerance = 0.5f;

    /** Components the built-in rules do not know to be interactive (custom buttons, dials). */
    std::function<bool (const juce::Component&)> isAlsoInteractive;
    /** Subtrees left out of the audit altogether (return true to skip the component and its
        children). */
    std::function<bool (const juce::Component&)> skip;
    /** Texts a custom component paints itself. */
    std::function<std::vector<PaintedText> (const juce::Component&)> paintedTexts;
};

/** Buttons, sliders, combo boxes, text editors, scroll bars and editable labels, plus what
    options.isAlsoInteractive accepts. */
bool isInteractive (const juce::Component& component, const Options& options);

/** A short readable name: the component's name or id, else its class and its text. */
juce::String describe (const juce::Component& component);
/** The names from the root down to the component, joined by '/'. */
juce::String pathOf (const juce::Component& component, const juce::Component* root);

/** Walks the visible children of root and checks containment (parent and root), overlap of
    interactive controls that are not inside one another, the minimum control size and the fit
    of every label's, text button's and combo box item's text. Every finding starts with
    `context` when it is not empty. */
Findings auditTree (juce::Component& root, const Options& options = {}, const juce::String& context = {});

/** Checks one text against its area: fits on its lines at full width, or squashed to no less
    than minimumHorizontalScale, or wrapped within maxLines when the area is tall enough.
    Returns an empty string when it fits, else what is wrong. */
juce::String checkTextFit (const juce::String& text, const juce::Font& font, juce::Rectangle<float> area,
                           int maxLines, const Options& options = {});

/** Where a popup may open: the window's screen bounds, or (when allowed) the screen area the
    window is on. Returns a finding for a popup placed elsewhere, else an empty string. */
juce::String checkPopupArea (juce::Rectangle<int> popupScreenBounds, juce::Rectangle<int> windowScreenBounds,
                             juce::Rectangle<int> screenArea, bool allowOutsideWindow = false);

/** The user area of the display the component is on (the main display when none matches). */
juce::Rectangle<int> screenAreaOf (const juce::Component& component);

/** Opens a popup with `open` (for example a combo box's showPopup or a button's click), finds
    the windows or child components that appeared, checks each against the window (the top
    level component of `window`) and the screen, then dismisses every open menu. A popup that
    does not appear is a finding too. `window` must be on the desktop. */
Findings auditPopup (juce::Component& window, const juce::String& what, const std::function<void()>& open,
                     bool allowOutsideWindow = false);

/** auditPopup for every showing, enabled combo box under root. */
Findings auditComboPopups (juce::Component& root, bool allowOutsideWindow = false, const juce::String& context = {});

/** The sizes an editor is audited at: minimum, between minimum and default, default, between
    default and maximum, maximum. */
struct AuditSize
{
    juce::String name; // "min", "min-default", "default", "default-max", "max"
    int width = 0, height = 0;
    bool screenshot = false; // min, default and max
};

std::vector<AuditSize> auditSizes (int minWidth, int minHeight, int defaultWidth, int defaultHeight,
                                   int maxWidth, int maxHeight);
/** The same, from an editor's resize limits and its current size as the default. */
std::vector<AuditSize> auditSizes (juce::AudioProcessorEditor& editor);

/** Where screenshots go: <build tree>/screenshots. */
juce::File screenshotFolder();
/** Paints the component into a PNG at screenshotFolder()/<relativeName>.png, creating folders;
    returns the file (or a File() when writing failed). */
juce::File saveScreenshot (juce::Component& component, const juce::String& relativeName);

/** One view of an editor: its name and how to switch to it. */
struct View
{
    juce::String name;
    std::function<void()> show;
};

/** Audits editor in every view at every audit size: sets the size, shows the view, lets the
    message loop settle, audits the tree (and the combo popups when the editor is on the
    desktop) and writes screenshots "<product>/<view>-<size>.png" at the three screenshot
    sizes. Returns every finding, each prefixed "[<view> <w>x<h>]". */
Findings auditEditor (juce::AudioProcessorEditor& editor, const juce::String& product, const std::vector<View>& views,
                      const Options& options = {}, bool checkPopups = true);

/** Runs the message loop for a while (layout and async updates settle). */
void pump (int milliseconds = 20);

/** One finding per line, for a test's failure message. */
juce::String joined (const Findings& findings);

} // namespace layout_audit
