/*
 * Walks a JUCE component tree and reports parts outside their parent or the window, controls that
 * are too small or overlap, and text that does not fit. auditEditor drives the whole: for each
 * view and each of five sizes it resizes the editor, shows the view, runs the message loop, audits
 * the tree and, if asked, the combo box popups, and saves screenshots at three of the sizes. In
 * auditTree a Walker first visits the tree, then compares the controls it collected. Every finding
 * is one line of text, and an empty list means nothing was found.
 */
#include "LayoutAudit.h"

#include <cxxabi.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <set>
#include <typeinfo>

#ifndef QRL_SCREENSHOT_DIR
 #define QRL_SCREENSHOT_DIR "screenshots"
#endif

namespace layout_audit
{

namespace
{

juce::String sizeText (juce::Rectangle<int> r)
{
    return juce::String (r.getWidth()) + "x" + juce::String (r.getHeight());
}

juce::String rectText (juce::Rectangle<int> r)
{
    return "(" + juce::String (r.getX()) + "," + juce::String (r.getY()) + " " + sizeText (r) + ")";
}

// The class name as a reader would write it, for components that have neither a name nor an ID.
juce::String className (const juce::Component& component)
{
    const char* mangled = typeid (component).name();
    int status = 0;
    // __cxa_demangle returns memory from malloc, so the pointer releases it with std::free. If it
    // fails, the mangled name is used as it is.
    std::unique_ptr<char, void (*) (void*)> demangled (abi::__cxa_demangle (mangled, nullptr, nullptr, &status), std::free);
    juce::String name = (status == 0 && demangled != nullptr) ? juce::String (demangled.get()) : juce::String (mangled);
    // Drop namespaces, but keep template arguments readable.
    const int angle = name.indexOfChar ('<');
    // Only the part before the first '<' is searched for the last "::". ui::Knob<ui::Style>
    // becomes Knob<ui::Style>; a search of the whole name would leave Style>.
    const auto head = angle >= 0 ? name.substring (0, angle) : name;
    const int colon = head.lastIndexOf ("::");
    return colon >= 0 ? name.substring (colon + 2) : name;
}

juce::String shownText (const juce::Component& component)
{
    if (auto* label = dynamic_cast<const juce::Label*> (&component))
        return label->getText();
    if (auto* button = dynamic_cast<const juce::Button*> (&component))
        return button->getButtonText();
    if (auto* box = dynamic_cast<const juce::ComboBox*> (&component))
        return box->getText();
    // A small composite named by the first label it holds (a knob by its name).
    if (component.getNumChildComponents() > 3)
        return {};
    // Looks at direct children only and takes the first label that is not empty. Components with
    // four or more children never get here, as one label would not stand for them.
    for (auto* child : component.getChildren())
        if (auto* label = dynamic_cast<const juce::Label*> (child))
            if (label->getText().isNotEmpty())
                return label->getText();
    return {};
}

/** The component's bounds in root's coordinates. */
juce::Rectangle<int> boundsInRoot (const juce::Component& c, const juce::Component& root)
{
    return root.getLocalArea (&c, c.getLocalBounds());
}

bool isAncestorOrSelf (const juce::Component& maybeAncestor, const juce::Component& c)
{
    return &maybeAncestor == &c || maybeAncestor.isParentOf (&c);
}

// The state of one walk. It refers to the root, options and context without copying them, so they
// must outlive it, and auditTree fills the members by position, so their order matters.
struct Walker
{
    juce::Component& root;
    const Options& options;
    const juce::String& context;
    Findings findings;
    std::vector<const juce::Component*> controls;

    void add (const juce::Component& c, const juce::String& message)
    {
        auto line = pathOf (c, &root) + ": " + message;
        if (context.isNotEmpty())
            line = context + " " + line;
        findings.push_back (line);
    }

    bool outside (juce::Rectangle<int> inner, juce::Rectangle<int> outer) const
    {
        // The tolerance is rounded up to whole pixels: 0.5 lets a rectangle stick out by 1 px on
        // each side.
        const int t = (int) std::ceil (options.tolerance);
        return ! outer.expanded (t).contains (inner);
    }

    void visit (juce::Component& c, bool insideControl)
    {
        // The root is the frame the others are measured against, so its own bounds, size and text
        // are not checked.
        if (&c != &root)
        {
            const auto local = c.getBoundsInParent();
            if (auto* parent = c.getParentComponent(); parent != nullptr && outside (local, parent->getLocalBounds()))
                add (c, rectText (local) + " lies outside its parent " + sizeText (parent->getLocalBounds()));
            const auto inRoot = boundsInRoot (c, root);
            // For a direct child of the root the test above has already compared the same two
            // rectangles. Deeper down the two differ: a component can sit well inside a parent
            // that itself leaves the window.
            if (c.getParentComponent() != &root && outside (inRoot, root.getLocalBounds()))
                add (c, rectText (inRoot) + " lies outside the window " + sizeText (root.getLocalBounds()));

            // Only the outermost control is measured and collected, so a slider's text box is
            // neither too small by itself nor an overlap with its slider. Its text is still
            // checked below.
            if (! insideControl && isInteractive (c, options))
            {
                if (juce::jmin (c.getWidth(), c.getHeight()) < options.minimumControlSize)
                    add (c, sizeText (c.getLocalBounds()) + " px < " + juce::String (options.minimumControlSize) + " px");
                controls.push_back (&c);
            }

            checkTexts (c);
        }

        // The parts of a control (a slider's text box, a combo box's label) belong to it.
        const bool childrenInsideControl = insideControl || (&c != &root && isInteractive (c, options));
        // A hidden or skipped child takes its whole subtree out of the audit.
        for (auto* child : c.getChildren())
        {
            if (! child->isVisible())
                continue;
            if (options.skip != nullptr && options.skip (*child))
                continue;
            visit (*child, childrenInsideControl);
        }
    }

    // A label is done after its own text. A text button goes on to the painted texts as well, like
    // every other component.
    void checkTexts (juce::Component& c)
    {
        auto& lf = c.getLookAndFeel();

        if (auto* label = dynamic_cast<juce::Label*> (&c))
        {
            // During editing a text editor covers the label, so the label's own text is not what
            // is seen.
            if (label->isBeingEdited())
                return;
            const auto font = lf.getLabelFont (*label);
            const auto area = lf.getLabelBorderSize (*label).subtractedFrom (label->getLocalBounds()).toFloat();
            // The number of whole lines the height holds, at least one: 40 px with a 16 px font
            // gives 2.
            const int lines = juce::jmax (1, (int) (area.getHeight() / font.getHeight()));
            reportText (c, label->getText(), font, area, lines);

            // A combo box shows each of its items in this label in turn.
            if (auto* box = dynamic_cast<juce::ComboBox*> (label->getParentComponent()))
                for (int i = 0; i < box->getNumItems(); ++i)
                    if (box->getItemText (i) != label->getText())
                        reportText (c, box->getItemText (i), font, area, lines);
            return;
        }

        if (auto* button = dynamic_cast<juce::TextButton*> (&c))
        {
            // The geometry of the framework's button text.
            const auto font = lf.getTextButtonFont (*button, button->getHeight());
            // A free-standing button of 100x30 with a 15 px font gets yIndent 4, cornerSize 15 and
            // fontHeight 9, so both side indents are min (9, 2 + 7) = 9 and the area is 82x22. On
            // a connected side the indent is min (9, 2 + 3) = 5.
            const int yIndent = juce::jmin (4, button->proportionOfHeight (0.3f));
            const int cornerSize = juce::jmin (button->getHeight(), button->getWidth()) / 2;
            const int fontHeight = juce::roundToInt (font.getHeight() * 0.6f);
            const int leftIndent = juce::jmin (fontHeight, 2 + cornerSize / (button->isConnectedOnLeft() ? 4 : 2));
            const int rightIndent = juce::jmin (fontHeight, 2 + cornerSize / (button->isConnectedOnRight() ? 4 : 2));
            const juce::Rectangle<float> area ((float) leftIndent, (float) yIndent,
                                               (float) (button->getWidth() - leftIndent - rightIndent),
                                               (float) (button->getHeight() - yIndent * 2));
            reportText (c, button->getButtonText(), font, area, 2);
        }

        // Text drawn straight from a paint routine leaves no trace in the component tree, so the
        // caller's function has to supply it with its font and area.
        if (options.paintedTexts != nullptr)
            for (const auto& painted : options.paintedTexts (c))
                reportText (c, painted.text, painted.font, painted.area, painted.maxLines);
    }

    void reportText (const juce::Component& c, const juce::String& text, const juce::Font& font,
                     juce::Rectangle<float> area, int maxLines)
    {
        const auto problem = checkTextFit (text, font, area, maxLines, options);
        if (problem.isNotEmpty())
            add (c, problem);
    }

    // Works on the list that visit() filled, so it runs after the walk. Each pair is compared once
    // and reported under the control found first.
    void checkOverlaps()
    {
        for (size_t i = 0; i < controls.size(); ++i)
        {
            // The controls may have different parents, so both rectangles are taken in the root's
            // coordinates before they are intersected.
            const auto a = boundsInRoot (*controls[i], root);
            for (size_t j = i + 1; j < controls.size(); ++j)
            {
                if (isAncestorOrSelf (*controls[i], *controls[j]) || isAncestorOrSelf (*controls[j], *controls[i]))
                    continue;
                const auto b = boundsInRoot (*controls[j], root);
                const auto common = a.getIntersection (b);
                const int t = (int) std::ceil (options.tolerance);
                // Both sides of the common area must exceed the tolerance. With a tolerance of 1,
                // two controls sharing a strip of 80x1 px pass, and 80x2 px is reported.
                if (common.getWidth() > t && common.getHeight() > t)
                    add (*controls[i], "overlaps " + pathOf (*controls[j], &root) + " by " + sizeText (common) + " px");
            }
        }
    }
};

// Every component on the desktop with all its descendants, visible or not. The pointers are a
// snapshot: once the message loop has run again, some may be good only for comparing addresses.
juce::Array<juce::Component*> allComponents()
{
    juce::Array<juce::Component*> result;
    std::function<void (juce::Component&)> collect = [&] (juce::Component& c)
    {
        result.add (&c);
        for (auto* child : c.getChildren())
            collect (*child);
    };
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* c = desktop.getComponent (i))
            collect (*c);
    return result;
}

} // namespace

//==============================================================================
bool isInteractive (const juce::Component& c, const Options& options)
{
    if (dynamic_cast<const juce::Button*> (&c) != nullptr || dynamic_cast<const juce::Slider*> (&c) != nullptr
        || dynamic_cast<const juce::ComboBox*> (&c) != nullptr || dynamic_cast<const juce::TextEditor*> (&c) != nullptr
        || dynamic_cast<const juce::ScrollBar*> (&c) != nullptr)
        return true;

    // A plain label is just text; it counts as a control only when a click lets the user edit it.
    if (auto* label = dynamic_cast<const juce::Label*> (&c))
        if (label->isEditableOnSingleClick() || label->isEditableOnDoubleClick())
            return true;

    // The caller's function can add kinds of controls but cannot take away those recognised above.
    return options.isAlsoInteractive != nullptr && options.isAlsoInteractive (c);
}

// Tries the name, then the component ID, then the class with its shown text. Line breaks are
// flattened and the text is cut to 32 characters, so a finding stays on one short line.
juce::String describe (const juce::Component& c)
{
    if (c.getName().isNotEmpty())
        return c.getName();
    if (c.getComponentID().isNotEmpty())
        return c.getComponentID();

    auto name = className (c);
    const auto text = shownText (c).replace ("\n", " ");
    if (text.isNotEmpty())
        name << " \"" << text.substring (0, 32) << "\"";
    return name;
}

juce::String pathOf (const juce::Component& c, const juce::Component* root)
{
    juce::StringArray parts;
    // Climbs from the component and puts each ancestor in front, ending with root itself. With a
    // null root, or one that is not an ancestor, the path runs up to the top-level component.
    for (auto* p = &c; p != nullptr; p = p->getParentComponent())
    {
        parts.insert (0, describe (*p));
        if (p == root)
            break;
    }
    return parts.joinIntoString ("/");
}

juce::String checkTextFit (const juce::String& text, const juce::Font& font, juce::Rectangle<float> area,
                           int maxLines, const Options& options)
{
    // Blank text needs no room, whatever the area.
    if (text.trim().isEmpty())
        return {};

    const auto lines = juce::StringArray::fromLines (text);
    float widest = 0.0f;
    // Measures the lines as written; wrapping is tried only later, when this width does not fit.
    for (const auto& line : lines)
        widest = juce::jmax (widest, font.getStringWidthFloat (line));

    const float lineHeight = font.getHeight();
    const float width = area.getWidth() + options.tolerance;
    // An area 40 px high with a tolerance of 1 and a 16 px font has room for 2 lines, even if
    // maxLines is 3. The result is at least 1, so a very low area has to be caught separately
    // below.
    const int linesWithRoom = juce::jmax (1, juce::jmin (maxLines, (int) ((area.getHeight() + options.tolerance) / lineHeight)));
    const auto describeNeed = [&]
    {
        return "text \"" + text.replace ("\n", " ") + "\" needs " + juce::String (std::ceil (widest)) + " px at "
               + juce::String (font.getHeight(), 1) + " px, has " + juce::String (area.getWidth(), 1) + "x"
               + juce::String (area.getHeight(), 1);
    };

    // With a 16 px font the limit is 12.8 px: at a tolerance of 0.5 an area 10 px high comes to
    // 12.5 and is refused, one of 11 px passes.
    if (area.getHeight() + options.tolerance + 2.0f < lineHeight * 0.8f)
        return describeNeed() + " (too low for the font)";

    // Text may be squeezed sideways down to the minimum scale: at 0.9, a line of 110 px counts as
    // 99 and fits a width of 100.
    if (lines.size() <= linesWithRoom && widest * options.minimumHorizontalScale <= width)
        return {};

    // Room for more lines than the text has: it may wrap into them.
    if (linesWithRoom > lines.size())
    {
        juce::AttributedString attributed;
        attributed.setText (text);
        attributed.setFont (font);
        attributed.setWordWrap (juce::AttributedString::byWord);
        juce::TextLayout layout;
        layout.createLayout (attributed, width);
        // Counting lines is not enough, because wrapping at word breaks cannot make a single long
        // word narrower. Each word is therefore measured too, here without any squeezing.
        bool wordsFit = true;
        for (const auto& word : juce::StringArray::fromTokens (text, " \n", ""))
            wordsFit = wordsFit && font.getStringWidthFloat (word) <= width;
        if (wordsFit && layout.getNumLines() <= linesWithRoom)
            return {};
    }

    return describeNeed() + (lines.size() > linesWithRoom ? " (too many lines)" : " (cut or squashed)");
}

// All three rectangles must be in screen coordinates. Being inside the window is enough; being
// only on the screen is enough when the caller allows it.
juce::String checkPopupArea (juce::Rectangle<int> popup, juce::Rectangle<int> window, juce::Rectangle<int> screen,
                             bool allowOutsideWindow)
{
    if (popup.isEmpty())
        return "popup has no size";
    if (window.contains (popup))
        return {};
    if (allowOutsideWindow && screen.contains (popup))
        return {};

    // Names only the edges that are crossed and by how much: a popup whose bottom is at 620 in an
    // area ending at 600 gives "20 px below".
    const auto outsideOf = [&popup] (juce::Rectangle<int> area)
    {
        juce::StringArray sides;
        if (popup.getY() < area.getY())           sides.add (juce::String (area.getY() - popup.getY()) + " px above");
        if (popup.getBottom() > area.getBottom()) sides.add (juce::String (popup.getBottom() - area.getBottom()) + " px below");
        if (popup.getX() < area.getX())           sides.add (juce::String (area.getX() - popup.getX()) + " px left");
        if (popup.getRight() > area.getRight())   sides.add (juce::String (popup.getRight() - area.getRight()) + " px right");
        return sides.joinIntoString (", ");
    };

    juce::String message = "popup " + rectText (popup) + " runs outside the window " + rectText (window) + " ("
                           + outsideOf (window) + ")";
    if (! screen.contains (popup))
        message << " and the screen " << rectText (screen) << " (" << outsideOf (screen) << ")";
    return message;
}

// Falls back from the component's own display to the primary one and then to the component's
// bounds, so there is an area to compare with even when no display is found.
juce::Rectangle<int> screenAreaOf (const juce::Component& component)
{
    const auto& displays = juce::Desktop::getInstance().getDisplays();
    if (const auto* display = displays.getDisplayForRect (component.getScreenBounds()))
        return display->userArea;
    if (const auto* main = displays.getPrimaryDisplay())
        return main->userArea;
    return component.getScreenBounds();
}

Findings auditPopup (juce::Component& window, const juce::String& what, const std::function<void()>& open,
                     bool allowOutsideWindow)
{
    Findings findings;
    auto& top = *window.getTopLevelComponent();

    // The popup is recognised by comparison: whatever is on the desktop after open() but was not
    // there before. From this list only addresses are compared, so it does no harm if a component
    // is deleted meanwhile.
    const auto before = allComponents();
    open();
    // open() may only ask for the popup, so the message loop has to run before it exists with its
    // final place and size.
    pump (40);
    const auto after = allComponents();

    std::vector<juce::Component*> popups;
    for (auto* c : after)
    {
        if (before.contains (c))
            continue;
        // Only the outermost new component: the popup, not its items.
        auto* parent = c->getParentComponent();
        if (parent != nullptr && ! before.contains (parent))
            continue;
        if (c->isVisible())
            popups.push_back (c);
    }

    if (popups.empty())
        findings.push_back (what + ": no popup opened");

    // Measured while the popup is still open, as the pointers may not survive the dismissal below.
    for (auto* popup : popups)
    {
        const auto problem = checkPopupArea (popup->getScreenBounds(), top.getScreenBounds(), screenAreaOf (top),
                                             allowOutsideWindow);
        if (problem.isNotEmpty())
            findings.push_back (what + ": " + problem);
    }

    // Closes popup menus and lets the loop finish the work, so that the next call does not find
    // this menu already in its first snapshot and miss a new one.
    juce::PopupMenu::dismissAllActiveMenus();
    pump (40);
    return findings;
}

Findings auditComboPopups (juce::Component& root, bool allowOutsideWindow, const juce::String& context)
{
    Findings findings;
    // Opening and closing popups runs the message loop, during which a box may be deleted. A
    // SafePointer turns null then, and the loop below passes over it.
    std::vector<juce::Component::SafePointer<juce::ComboBox>> boxes;
    std::function<void (juce::Component&)> collect = [&] (juce::Component& c)
    {
        for (auto* child : c.getChildren())
        {
            if (! child->isVisible())
                continue;
            if (auto* box = dynamic_cast<juce::ComboBox*> (child))
            {
                // A disabled or empty box has no menu to show and would be reported as one that
                // did not open. In either case the search does not go into the box's own children.
                if (box->isEnabled() && box->getNumItems() > 0)
                    boxes.emplace_back (box);
                continue;
            }
            collect (*child);
        }
    };
    collect (root);

    for (auto& box : boxes)
    {
        // A box that was visible when collected may have been hidden by what an earlier popup set
        // off.
        if (box == nullptr || ! box->isShowing())
            continue;
        const auto what = (context.isNotEmpty() ? context + " " : juce::String()) + pathOf (*box, &root) + " popup";
        for (auto& f : auditPopup (root, what, [&box] { box->showPopup(); }, allowOutsideWindow))
            findings.push_back (f);
    }
    return findings;
}

// The halfway sizes catch layouts that work only at their limits. For widths of 400, 600 and 1000
// they are 500 and 800, rounded down when the sum is odd. Equal sizes are not merged, so an editor
// of fixed size is listed five times.
std::vector<AuditSize> auditSizes (int minW, int minH, int defW, int defH, int maxW, int maxH)
{
    const auto mid = [] (int a, int b) { return (a + b) / 2; };
    return {
        { "min", minW, minH, true },
        { "min-default", mid (minW, defW), mid (minH, defH), false },
        { "default", defW, defH, true },
        { "default-max", mid (defW, maxW), mid (defH, maxH), false },
        { "max", maxW, maxH, true },
    };
}

std::vector<AuditSize> auditSizes (juce::AudioProcessorEditor& editor)
{
    // The editor must have a constrainer, whose limits give the smallest and largest size. The
    // default is the size the editor has now, so this has to run before anything resizes it.
    auto* limits = editor.getConstrainer();
    jassert (limits != nullptr);
    return auditSizes (limits->getMinimumWidth(), limits->getMinimumHeight(), editor.getWidth(), editor.getHeight(),
                       limits->getMaximumWidth(), limits->getMaximumHeight());
}

juce::File screenshotFolder()
{
    return juce::File (QRL_SCREENSHOT_DIR);
}

juce::File saveScreenshot (juce::Component& component, const juce::String& relativeName)
{
    const auto file = screenshotFolder().getChildFile (relativeName + ".png");
    // relativeName may contain folders, as in "product/view-min", and they are created here. Any
    // failure returns an empty File.
    if (! file.getParentDirectory().createDirectory())
        return {};

    const auto image = component.createComponentSnapshot (component.getLocalBounds(), true, 1.0f);
    // juce::FileOutputStream writes at the end of a file that exists, so an older picture has to
    // go first or the new one would be appended to it.
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat png;
    if (! out.openedOk() || ! png.writeImageToStream (image, out))
        return {};
    return file;
}

Findings auditEditor (juce::AudioProcessorEditor& editor, const juce::String& product, const std::vector<View>& views,
                      const Options& options, bool checkPopups)
{
    Findings findings;
    // Taken once before the loops, since they change the very size that counts as the default.
    const auto sizes = auditSizes (editor);

    for (const auto& view : views)
    {
        for (const auto& size : sizes)
        {
            // The size is set before the view is shown, so the view is laid out at that size, and
            // the pump lets delayed layout finish before anything is measured. A view without a
            // show function audits whatever the editor displays.
            editor.setSize (size.width, size.height);
            if (view.show != nullptr)
                view.show();
            pump();

            const auto context = "[" + view.name + " " + juce::String (size.width) + "x" + juce::String (size.height) + "]";
            for (auto& f : auditTree (editor, options, context))
                findings.push_back (f);

            // Popups are placed in screen coordinates and their boxes must be showing, so they are
            // tried only when the editor itself is on the desktop. Here they must stay within the
            // window.
            if (checkPopups && editor.isOnDesktop())
                for (auto& f : auditComboPopups (editor, false, context))
                    findings.push_back (f);

            if (size.screenshot)
                saveScreenshot (editor, product + "/" + view.name + "-" + size.name);
        }
    }
    return findings;
}

Findings auditTree (juce::Component& root, const Options& options, const juce::String& context)
{
    // The walker lives only for this call, which keeps its references to the arguments valid. The
    // overlaps come last because they need the complete list of controls.
    Walker walker { root, options, context, {}, {} };
    walker.visit (root, false);
    walker.checkOverlaps();
    return walker.findings;
}

// Must be called on the message thread and blocks it for the given time while messages and timers
// are delivered. JUCE offers runDispatchLoopUntil only in builds that permit modal loops.
void pump (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

// An empty list still gives the line "0 finding(s):", so test the list and not this text to learn
// whether the audit passed.
juce::String joined (const Findings& findings)
{
    juce::StringArray lines;
    for (const auto& f : findings)
        lines.add (f);
    return juce::String (findings.size()) + " finding(s):\n" + lines.joinIntoString ("\n");
}

} // namespace layout_audit
