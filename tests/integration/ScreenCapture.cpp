#include "ScreenCapture.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace screenCapture
{
    namespace
    {
        int shiftOf (unsigned long mask)
        {
            int shift = 0;
            while (mask != 0 && (mask & 1ul) == 0)
            {
                mask >>= 1;
                ++shift;
            }
            return shift;
        }

        std::uint32_t channel (unsigned long pixel, unsigned long mask)
        {
            const unsigned long bits = mask >> shiftOf (mask);
            const unsigned long value = (pixel & mask) >> shiftOf (mask);
            return bits == 0 ? 0u : (std::uint32_t) ((value * 255ul) / bits);
        }
    }

    Picture grab (int x, int y, int width, int height)
    {
        Picture picture;
        Display* display = XOpenDisplay (nullptr);
        if (display == nullptr)
            return picture;

        XImage* image = XGetImage (display, DefaultRootWindow (display), x, y, (unsigned int) width,
                                   (unsigned int) height, AllPlanes, ZPixmap);
        if (image != nullptr)
        {
            picture.width = width;
            picture.height = height;
            picture.rgb.resize ((std::size_t) (width * height));
            for (int row = 0; row < height; ++row)
                for (int column = 0; column < width; ++column)
                {
                    const unsigned long pixel = XGetPixel (image, column, row);
                    picture.rgb[(std::size_t) (row * width + column)] = channel (pixel, image->red_mask) << 16
                                                                     | channel (pixel, image->green_mask) << 8
                                                                     | channel (pixel, image->blue_mask);
                }
            XDestroyImage (image);
        }
        XCloseDisplay (display);
        return picture;
    }

    bool declareWindowManagerAtoms()
    {
        Display* display = XOpenDisplay (nullptr);
        if (display == nullptr)
            return false;

        const char* names[] = {
            "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "WM_CHANGE_STATE", "WM_STATE",
            "_NET_WM_PING", "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WM_WINDOW_TYPE_COMBO",
            "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN", "_NET_WM_STATE_FULLSCREEN", "_NET_FRAME_EXTENTS",
            "_NET_WORKAREA", "_MOTIF_WM_HINTS", "_NET_WM_ALLOWED_ACTIONS", "_NET_WM_ACTION_RESIZE",
            "_NET_WM_ACTION_FULLSCREEN", "_NET_WM_ACTION_MINIMIZE", "_NET_WM_ACTION_CLOSE",
        };
        for (const char* name : names)
            XInternAtom (display, name, False);

        // Left open: the X server forgets its atoms when its last client disconnects.
        XSync (display, False);
        return true;
    }
}
