#pragma once

// The host's side of the editor on X11: its connection to the display and a window of its own
// that the plug-in's editor is embedded in, with what the X server says about the editor's
// window inside it.

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <utility>

namespace clapTest
{
    inline constexpr unsigned long hostColour = 0xff00ff;   // no part of the panel is this magenta

    // The host's connection to the display, open for the whole run. A desktop's window manager
    // has made its atoms before any plug-in starts, and JUCE looks up some only if they exist:
    // on a bare virtual display, the host makes them first, as the manager would have.
    inline ::Display* hostDisplay()
    {
        static ::Display* display = []
        {
            auto* d = XOpenDisplay (nullptr);
            if (d != nullptr)
                for (const char* atom : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "WM_CHANGE_STATE", "WM_STATE",
                                          "_NET_WM_PING", "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WM_STATE",
                                          "_NET_WM_STATE_HIDDEN", "_NET_WM_STATE_FULLSCREEN", "_NET_FRAME_EXTENTS", "_NET_WORKAREA",
                                          "_NET_WM_ALLOWED_ACTIONS", "_MOTIF_WM_HINTS" })
                    XInternAtom (d, atom, False);
            return d;
        }();
        return display;
    }

    struct HostWindow
    {
        HostWindow (::Display* d, int x) : display (d)
        {
            window = XCreateSimpleWindow (d, DefaultRootWindow (d), x, 0, 1600, 1000, 0, 0, hostColour);
            XMapWindow (d, window);
            XSync (d, False);
        }
        ~HostWindow()
        {
            XDestroyWindow (display, window);
            XSync (display, False);
        }

        // The editor's window: the one child the plug-in put into ours, or 0.
        Window child() const
        {
            XSync (display, False);
            Window root = 0, parent = 0, *children = nullptr;
            unsigned int count = 0;
            XQueryTree (display, window, &root, &parent, &children, &count);
            const Window found = count == 1 ? children[0] : 0;
            if (children != nullptr)
                XFree (children);
            return count > 1 ? (Window) -1 : found;
        }

        std::pair<unsigned, unsigned> childSize() const
        {
            XWindowAttributes a {};
            if (const auto c = child(); c != 0 && c != (Window) -1 && XGetWindowAttributes (display, c, &a))
                return { (unsigned) a.width, (unsigned) a.height };
            return { 0, 0 };
        }

        bool childMapped() const
        {
            XWindowAttributes a {};
            const auto c = child();
            return c != 0 && c != (Window) -1 && XGetWindowAttributes (display, c, &a) && a.map_state == IsViewable;
        }

        // The share of a grid of pixels over the editor's area that show the host's colour.
        double uncovered (unsigned width, unsigned height) const
        {
            XSync (display, False);
            XImage* image = XGetImage (display, window, 0, 0, width, height, AllPlanes, ZPixmap);
            if (image == nullptr)
                return 1.0;
            int magenta = 0, total = 0;
            for (unsigned y = 5; y < height; y += 20)
                for (unsigned x = 5; x < width; x += 20, ++total)
                    magenta += (XGetPixel (image, (int) x, (int) y) & 0xffffff) == hostColour ? 1 : 0;
            XDestroyImage (image);
            return total > 0 ? (double) magenta / total : 1.0;
        }

        ::Display* display;
        Window window = 0;
    };
}
