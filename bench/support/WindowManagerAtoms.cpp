// Kept apart from the JUCE headers: Xlib's macros (KeyPress, None, Bool) clash with JUCE names.
#include <X11/Xlib.h>

#include <initializer_list>

namespace qrlbench::detail
{

namespace
{
    // The framework looks some window-manager atoms up only if they already exist, once, when it
    // opens the display. On a bare virtual X server, where no window manager ever ran, they do
    // not, and the first window then fails with BadAtom and Xlib ends the program. So they are
    // created before main, while the framework has not yet looked; harmless on any server.
    bool createAtoms()
    {
        auto* display = XOpenDisplay (nullptr);
        if (display == nullptr)
            return false;

        for (const char* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING",
                                  "WM_CHANGE_STATE", "WM_STATE", "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE",
                                  "_NET_WM_STATE_HIDDEN", "_NET_WM_STATE_FULLSCREEN", "_NET_FRAME_EXTENTS",
                                  "_NET_WORKAREA", "_MOTIF_WM_HINTS", "_NET_WM_ALLOWED_ACTIONS",
                                  "_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WM_WINDOW_TYPE_DIALOG",
                                  "_NET_WM_ACTION_MOVE", "_NET_WM_ACTION_RESIZE", "_NET_WM_ACTION_CLOSE" })
            XInternAtom (display, name, False);

        // Left open: a virtual server that sees its last client go resets and forgets every atom.
        XFlush (display);
        return true;
    }

    const bool atomsCreated = createAtoms();
} // namespace

void makeWindowManagerAtoms()
{
    // Referencing this unit keeps its start-up step in the program; a display that came up later
    // gets the atoms now.
    if (! atomsCreated)
        createAtoms();
}

} // namespace qrlbench::detail
