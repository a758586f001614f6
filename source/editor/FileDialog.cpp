#include "FileDialog.h"

struct FileDialog::Own
{
    Own (const juce::String& title, const juce::File& start, const juce::String& patterns, int flags)
        : filter (patterns, "*", {}),
          browser (flags, start, &filter, nullptr),
          box (title, {}, browser, (flags & juce::FileBrowserComponent::warnAboutOverwriting) != 0,
               browser.findColour (juce::AlertWindow::backgroundColourId), nullptr)
    {
    }

    juce::WildcardFileFilter filter;
    juce::FileBrowserComponent browser;
    juce::FileChooserDialogBox box;
};

FileDialog::~FileDialog() = default;

void FileDialog::launch (const juce::String& title, const juce::File& start, const juce::String& patterns, int flags,
                         juce::Component& over, Done done)
{
    native.reset();
    own.reset();

    if (juce::FileChooser::isPlatformDialogAvailable())
    {
        native = std::make_unique<juce::FileChooser> (title, start, patterns);
        native->launchAsync (flags, [done] (const juce::FileChooser& chooser) { done (chooser.getResults()); });
        return;
    }

    own = std::make_shared<Own> (title, start, patterns, flags);
    own->box.centreWithDefaultSize (&over);
    own->box.enterModalState (true, juce::ModalCallbackFunction::create ([weak = std::weak_ptr<Own> (own), done] (int result)
    {
        const auto dialog = weak.lock();
        if (dialog == nullptr)
            return;
        juce::Array<juce::File> chosen;
        if (result != 0)
            for (int i = 0; i < dialog->browser.getNumSelectedFiles(); ++i)
                chosen.add (dialog->browser.getSelectedFile (i));
        done (chosen);
    }), false);
}
