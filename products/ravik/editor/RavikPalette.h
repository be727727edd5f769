/*
 * Defines the editor's colours as constants, with no state and no order of calls. Being `static
 * inline`, each has a single definition however many source files include the header.
 */
#pragma once

#include <juce_graphics/juce_graphics.h>

/** The colours of Ravik's editor; the frame and every page take theirs from here. */
struct RavikPalette
{
    /* JUCE reads the value as 0xAARRGGBB: alpha FF (opaque), red 2F, green DC, blue C6. The others
       are opaque too. */
    static inline const juce::Colour accent { 0xFF2FDCC6 };
    static inline const juce::Colour amber { 0xFFFFD24D };
    static inline const juce::Colour cyan { 0xFF20E6FF };
    static inline const juce::Colour panelFill { 0xFF15151F };
    static inline const juce::Colour coral { 0xFFFF5560 };
    static inline const juce::Colour violet { 0xFFA066FF };
    static inline const juce::Colour background { 0xFF0A0A10 };
    static inline const juce::Colour pink { 0xFFFF2E9A };
    static inline const juce::Colour textBright { 0xFFF4F4FF };
    static inline const juce::Colour orange { 0xFFFF823D };
    static inline const juce::Colour green { 0xFF54E08A };
    static inline const juce::Colour magenta { 0xFFE85AD0 };
    static inline const juce::Colour dimText { 0xFF8A8AA6 };
    static inline const juce::Colour luthier { 0xFFFFB24A };
};
