#include "HostKeyboardFocus.h"

#include <dlfcn.h>

// After JUCE: Xlib's macros (None, KeyPress, Status ...) would clash with JUCE's names.
#include <X11/Xlib.h>

namespace
{
    // The few Xlib calls needed, looked up in the library JUCE has loaded already (or loads it).
    struct Xlib
    {
        decltype (&XOpenDisplay) openDisplay = nullptr;
        decltype (&XCloseDisplay) closeDisplay = nullptr;
        decltype (&XGetInputFocus) getInputFocus = nullptr;
        decltype (&XSetInputFocus) setInputFocus = nullptr;
        decltype (&XQueryTree) queryTree = nullptr;
        decltype (&XGetWindowAttributes) getWindowAttributes = nullptr;
        decltype (&XSetErrorHandler) setErrorHandler = nullptr;
        decltype (&XSync) sync = nullptr;
        decltype (&XFree) free = nullptr;

        static const Xlib* get()
        {
            static const Xlib lib = []
            {
                Xlib x;
                void* handle = dlopen ("libX11.so.6", RTLD_NOW | RTLD_GLOBAL);
                if (handle == nullptr)
                    return x;
                const auto bind = [handle] (auto& function, const char* name)
                {
                    function = reinterpret_cast<std::remove_reference_t<decltype (function)>> (dlsym (handle, name));
                };
                bind (x.openDisplay, "XOpenDisplay");
                bind (x.closeDisplay, "XCloseDisplay");
                bind (x.getInputFocus, "XGetInputFocus");
                bind (x.setInputFocus, "XSetInputFocus");
                bind (x.queryTree, "XQueryTree");
                bind (x.getWindowAttributes, "XGetWindowAttributes");
                bind (x.setErrorHandler, "XSetErrorHandler");
                bind (x.sync, "XSync");
                bind (x.free, "XFree");
                return x;
            }();
            const bool complete = lib.openDisplay && lib.closeDisplay && lib.getInputFocus && lib.setInputFocus && lib.queryTree
                                  && lib.getWindowAttributes && lib.setErrorHandler && lib.sync && lib.free;
            return complete ? &lib : nullptr;
        }
    };

    int ignoreError (Display*, XErrorEvent*) { return 0; }

    // A connection of our own for the few requests: JUCE's is private to it. A window that went
    // away in the meantime gives an error, which must neither end the host nor reach its own
    // handler (a toolkit's may abort on errors it did not expect), so this connection's requests
    // run under a handler that ignores them, and each ends in a round trip that collects them.
    class Connection
    {
    public:
        explicit Connection (const Xlib& x) : lib (x), display (x.openDisplay (nullptr))
        {
            if (display != nullptr)
                previousHandler = lib.setErrorHandler (ignoreError);
        }

        ~Connection()
        {
            if (display == nullptr)
                return;
            lib.sync (display, False);
            lib.setErrorHandler (previousHandler);
            lib.closeDisplay (display);
        }

        bool isOpen() const { return display != nullptr; }

        Window focus() const
        {
            Window window = 0;
            int revert = 0;
            lib.getInputFocus (display, &window, &revert);
            return window;
        }

        // The window `window` sits in; 0 for a top-level window (or one that is gone).
        Window parentOf (Window window) const
        {
            Window root = 0, parent = 0;
            Window* children = nullptr;
            unsigned int count = 0;
            if (lib.queryTree (display, window, &root, &parent, &children, &count) == 0)
                return 0;
            if (children != nullptr)
                lib.free (children);
            return parent == root ? 0 : parent;
        }

        // The window's ancestor that is a child of the root (the window itself for a top-level one).
        Window topLevelOf (Window window) const
        {
            for (int depth = 0; depth < 64; ++depth)
            {
                const auto parent = parentOf (window);
                if (parent == 0)
                    return window;
                window = parent;
            }
            return window;
        }

        // Whether `window` is `ancestor` or lies inside it.
        bool isInside (Window window, Window ancestor) const
        {
            for (int depth = 0; window != 0 && window != PointerRoot && depth < 64; ++depth)
            {
                if (window == ancestor)
                    return true;
                Window root = 0, parent = 0;
                Window* children = nullptr;
                unsigned int count = 0;
                if (lib.queryTree (display, window, &root, &parent, &children, &count) == 0)
                    return false;
                if (children != nullptr)
                    lib.free (children);
                if (parent == root)
                    return false;
                window = parent;
            }
            return false;
        }

        bool isViewable (Window window) const
        {
            XWindowAttributes attributes {};
            return lib.getWindowAttributes (display, window, &attributes) != 0 && attributes.map_state == IsViewable;
        }

        void setFocus (Window window) const
        {
            lib.setInputFocus (display, window, RevertToParent, CurrentTime);
            lib.sync (display, False);
        }

    private:
        const Xlib& lib;
        Display* display;
        XErrorHandler previousHandler = nullptr;
    };

    Window windowOf (juce::Component& component)
    {
        auto* peer = component.getPeer();
        return peer != nullptr ? (Window) reinterpret_cast<std::uintptr_t> (peer->getNativeHandle()) : 0;
    }
}

void HostKeyboardFocus::take (juce::Component& field)
{
    if (! field.isShowing())
        return;

    const auto window = windowOf (field);
    const auto* lib = Xlib::get();
    if (inHost && window != 0 && lib != nullptr && previousWindow == 0)
    {
        Connection x (*lib);
        if (x.isOpen() && x.isViewable (window))
        {
            const auto focused = x.focus();
            if (! x.isInside (focused, window))
            {
                x.setFocus (window);
                if (x.isInside (x.focus(), window))
                {
                    ownWindow = window;
                    // Focus on the root or on nothing goes back to the root: the keys then
                    // follow the pointer.
                    previousWindow = focused > PointerRoot ? focused : PointerRoot;
                }
            }
            else if (const auto host = hostWindow != 0 && x.isViewable (hostWindow) ? hostWindow : x.parentOf (window); host != 0)
            {
                // The click that opened the field took the focus into the editor already (JUCE's
                // window takes it on every button press): it goes back to where it was before
                // the mouse came in, else to the window the host embeds the editor in.
                ownWindow = window;
                previousWindow = host;
            }
        }
    }

    holder = &field;
    field.grabKeyboardFocus();
}

void HostKeyboardFocus::noteHostFocus (juce::Component& editor)
{
    const auto window = windowOf (editor);
    const auto* lib = Xlib::get();
    if (! inHost || window == 0 || lib == nullptr || previousWindow != 0)
        return;
    Connection x (*lib);
    if (! x.isOpen())
        return;
    // Only a window of the host's, around the editor: never another program's.
    const auto focused = x.focus();
    if (focused > PointerRoot && ! x.isInside (focused, window) && x.isInside (focused, x.topLevelOf (window)))
        hostWindow = focused;
}

void HostKeyboardFocus::giveBack()
{
    if (holder != nullptr && holder->hasKeyboardFocus (true))
        holder->giveAwayKeyboardFocus();
    holder = nullptr;

    if (previousWindow == 0)
        return;
    const auto previous = previousWindow;
    const auto own = ownWindow;
    previousWindow = 0;
    ownWindow = 0;

    const auto* lib = Xlib::get();
    if (lib == nullptr)
        return;
    Connection x (*lib);
    // The musician may have clicked into the host meanwhile: then the focus is where they put it.
    if (! x.isOpen() || ! x.isInside (x.focus(), own))
        return;
    if (previous == PointerRoot || x.isViewable (previous))
        x.setFocus (previous);
}
