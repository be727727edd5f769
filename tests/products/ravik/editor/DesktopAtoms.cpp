// The virtual X server of the test runs has no window manager, so the window-manager atoms the
// toolkit names when it opens a window do not exist yet and the server rejects the request. The
// tests create them once, on a connection kept open for the whole run.
#include <X11/Xlib.h>

namespace ravik_test
{

void prepareDesktopForTests()
{
    static Display* display = [] {
        auto* d = XOpenDisplay (nullptr);
        if (d != nullptr)
        {
            const char* const names[] = { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING",
                                          "WM_CHANGE_STATE", "WM_STATE", "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE",
                                          "_NET_WM_STATE_HIDDEN", "_NET_WM_WINDOW_TYPE_NORMAL",
                                          "_NET_WM_WINDOW_TYPE_COMBO", "_NET_WM_ALLOWED_ACTIONS", "_MOTIF_WM_HINTS",
                                          "_NET_FRAME_EXTENTS", "_NET_WORKAREA", "_NET_WM_STATE_SKIP_TASKBAR",
                                          "_NET_WM_STATE_ABOVE", "_NET_WM_ICON", "_NET_WM_NAME", "UTF8_STRING",
                                          "_NET_ACTIVE_WINDOW", "XdndAware", "_NET_WM_STATE_FULLSCREEN",
                                          "_WIN_HINTS", "KWM_WIN_DECORATION", "_KDE_NET_WM_WINDOW_TYPE_OVERRIDE",
                                          "_NET_WM_ACTION_RESIZE", "_NET_WM_ACTION_FULLSCREEN",
                                          "_NET_WM_ACTION_MINIMIZE", "_NET_WM_ACTION_CLOSE" };
            for (const auto* name : names)
                XInternAtom (d, name, False);
            XSync (d, False);
        }
        return d;
    }();
    (void) display;
}

// The toolkit looks the atoms up once, when it first talks to the display, so they must exist
// before any test runs.
static const bool atomsReady = (prepareDesktopForTests(), true);

} // namespace ravik_test
