#pragma once

#include "CaptureState.h"

#include <juce_core/juce_core.h>

namespace ravik
{

/** What the editor shows of the capture, worked out from the engine's state alone (no status
    words are matched): the status line's tone, the lane line of the Simple layout and where a
    finished capture takes the user. Pure, so each rule is tested without a window. */
struct CaptureStatusView
{
    enum class Tone
    {
        normal,
        failure
    };

    /** A failed capture is drawn as a failure once its job has ended; everything else, a
        cancelled capture included, in the normal tone. */
    static Tone statusTone (capture::CaptureState state, bool busy) noexcept;

    /** The Simple layout's lane line: "PLAYING / " while the song plays, "KEYS / " while it is
        stopped (the keys still play that lane), then the lane name in upper case. */
    static juce::String laneStatusText (const juce::String& laneName, bool songPlaying);

    /** Whether a finished capture moves the Pro layout to the SONG page: only when the user
        still watches the capture (CAPTURE page) or is already on SONG, never from another page. */
    static bool showSongPageAfterCapture (int currentTab, int captureTab, int songTab) noexcept;
};

} // namespace ravik
