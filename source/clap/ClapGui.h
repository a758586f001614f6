#pragma once

#include <clap/ext/gui.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace vemra::clap
{

// The processor's editor in a host's X11 window: a component of ours holds the editor, and its
// peer is created as a child of the host's window (as JUCE's VST3 and LV2 clients embed on
// Linux). Sizes to and from the host are in the host's pixels: the editor's own size times the
// scale the host set. The editor's constrainer (fixed aspect, 850 to 1500 wide) decides every
// size; a resize from the editor's corner asks the host for the new size. All [main-thread].
class Gui : private juce::ComponentListener
{
public:
    Gui (juce::AudioProcessor& processor, const clap_host_t* host);
    ~Gui() override;

    bool created() const { return editor != nullptr; }
    bool setParent (const clap_window_t& window);
    bool setScale (double scale);
    bool size (uint32_t& width, uint32_t& height) const;
    bool resizeHints (clap_gui_resize_hints_t& hints) const;
    bool adjustSize (uint32_t& width, uint32_t& height) const;
    bool setSize (uint32_t width, uint32_t height);
    bool show();
    bool hide();

private:
    class Holder;
    void componentMovedOrResized (juce::Component&, bool wasMoved, bool wasResized) override;
    juce::ComponentBoundsConstrainer* constrainer() const;

    juce::AudioProcessor& processor;
    const clap_host_t* host;
    const clap_host_gui_t* hostGui = nullptr;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    std::unique_ptr<Holder> holder;
    double scale = 1.0;
    bool hostResizing = false;
};

} // namespace vemra::clap
