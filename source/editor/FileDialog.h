#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

// The file dialog of the preset strip's Import and Export. Where the desktop has a dialog of its
// own (zenity, kdialog), that one; elsewhere JUCE's, as a window of its own centred over the
// editor like the strip's other dialogs (JUCE centres it on the screen, away from a plug-in
// window). Message thread.
class FileDialog
{
public:
    using Done = std::function<void (const juce::Array<juce::File>&)>;

    // `flags` are juce::FileBrowserComponent's; `done` gets the chosen files, none when the
    // dialog was cancelled. A dialog still open is closed first.
    void launch (const juce::String& title, const juce::File& start, const juce::String& patterns, int flags,
                 juce::Component& over, Done done);

    ~FileDialog();

private:
    struct Own;
    std::unique_ptr<juce::FileChooser> native;
    std::shared_ptr<Own> own;     // the callback holds it weakly: it may outlive the dialog
};
