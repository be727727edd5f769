/*
 * Maps a capture state and busy flag to a tone, a lane name to its display line and a tab to a yes
 * or no, touching no widget or engine.
 */
#include "CaptureStatusView.h"

namespace ravik
{

CaptureStatusView::Tone CaptureStatusView::statusTone (capture::CaptureState state, bool busy) noexcept
{
    return ! busy && state == capture::CaptureState::failed ? Tone::failure : Tone::normal;
}

juce::String CaptureStatusView::laneStatusText (const juce::String& laneName, bool songPlaying)
{
    return (songPlaying ? "PLAYING / " : "KEYS / ") + laneName.toUpperCase();
}

bool CaptureStatusView::showSongPageAfterCapture (int currentTab, int captureTab, int songTab) noexcept
{
    return currentTab == captureTab || currentTab == songTab;
}

} // namespace ravik
