/*
 * Embeds the processor's JUCE editor in a window the host supplies. The editor sits inside a
 * Holder, and only the Holder gets a native window, so scaling is a transform on the editor while
 * the Holder keeps the scaled size in the host's pixels. Sizes from the host pass through
 * adjustSize and setSize down to the editor; sizes the editor takes by itself come back through
 * componentMovedOrResized and are requested from the host. setParent must be called before
 * anything can appear on screen, and calls that need the editor return false if none was created.
 */
#include "ClapGui.h"

#include <cmath>

namespace vemra::clap
{

// The component the host's window holds: the editor fills it, scaled.
class Gui::Holder : public juce::Component
{
public:
    explicit Holder (juce::AudioProcessorEditor& e) : editor (e)
    {
        // Opaque promises JUCE that paint covers every pixel, which the black fill below does;
        // without the fill, areas the editor leaves bare would show stale content.
        setOpaque (true);
        addAndMakeVisible (editor);
    }

    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::black); }

    juce::AudioProcessorEditor& editor;
};

Gui::Gui (juce::AudioProcessor& p, const clap_host_t* h) : processor (p), host (h)
{
    // May be null when the host has no GUI extension, so it is tested before each use.
    hostGui = static_cast<const clap_host_gui_t*> (host->get_extension (host, CLAP_EXT_GUI));
    // Gui owns the editor from here, and a null result leaves created() false.
    editor.reset (processor.createEditorIfNeeded());
    if (editor == nullptr)
        return;
    holder = std::make_unique<Holder> (*editor);
    holder->setSize (editor->getWidth(), editor->getHeight());
    // Listening starts once the holder exists, because the callback uses the holder without
    // testing it.
    editor->addComponentListener (this);
}

Gui::~Gui()
{
    if (editor == nullptr)
        return;
    // The order matters: listening stops before anything is taken apart, the editor leaves the
    // holder while both exist, and the processor is told before the editor is deleted so that it
    // keeps no pointer to it.
    editor->removeComponentListener (this);
    holder->setVisible (false);
    holder->removeFromDesktop();
    holder->removeChildComponent (editor.get());
    processor.editorBeingDeleted (editor.get());
    editor.reset();
    holder.reset();
}

juce::ComponentBoundsConstrainer* Gui::constrainer() const
{
    return editor != nullptr ? editor->getConstrainer() : nullptr;
}

bool Gui::setParent (const clap_window_t& window)
{
    if (holder == nullptr || window.x11 == 0)
        return false;
    // Any earlier peer is dropped first, so that a second call creates a new one under the new
    // window.
    holder->setVisible (false);
    if (holder->isOnDesktop())
        holder->removeFromDesktop();
    holder->addToDesktop (0, reinterpret_cast<void*> (window.x11));
    holder->setVisible (true);
    return holder->isOnDesktop();
}

bool Gui::setScale (double newScale)
{
    // Zero must be refused too, since adjustSize and setSize divide by the scale.
    if (editor == nullptr || ! std::isfinite (newScale) || newScale <= 0.0)
        return false;
    scale = newScale;
    editor->setScaleFactor ((float) scale);
    // The editor's bounds seen through its transform: 1000 by 700 at scale 1.5 makes the holder
    // 1500 by 1050.
    const auto area = holder->getLocalArea (editor.get(), editor->getLocalBounds());
    holder->setSize (area.getWidth(), area.getHeight());
    return true;
}

bool Gui::size (uint32_t& width, uint32_t& height) const
{
    if (editor == nullptr)
        return false;
    width = (uint32_t) std::lround (editor->getWidth() * scale);
    height = (uint32_t) std::lround (editor->getHeight() * scale);
    return true;
}

bool Gui::resizeHints (clap_gui_resize_hints_t& hints) const
{
    const auto* c = constrainer();
    if (c == nullptr)
        return false;
    hints.can_resize_horizontally = true;
    hints.can_resize_vertically = true;
    const double aspect = c->getFixedAspectRatio();
    hints.preserve_aspect_ratio = aspect > 0.0;
    // Both stay 0 when the aspect is not fixed, or when no height up to 1000 gives a whole width.
    hints.aspect_ratio_width = hints.aspect_ratio_height = 0;
    // The editor's aspect as the smallest whole numbers that give it (1000 by 700 is 10 by 7).
    for (uint32_t height = 1; aspect > 0.0 && height <= 1000; ++height)
        if (const double width = std::round (aspect * height); std::abs (width / height - aspect) < 1.0e-9)
        {
            hints.aspect_ratio_width = (uint32_t) width;
            hints.aspect_ratio_height = height;
            break;
        }
    return true;
}

// The largest editor of the editor's aspect, within its limits, that fits in the host's size.
bool Gui::adjustSize (uint32_t& width, uint32_t& height) const
{
    const auto* c = constrainer();
    if (c == nullptr)
        return false;
    const double aspect = c->getFixedAspectRatio() > 0.0 ? c->getFixedAspectRatio() : (double) editor->getWidth() / editor->getHeight();
    // The tighter side decides. At scale 2 and an aspect of 10 to 7, 2400 by 1400 gives min (1200,
    // 1000), so the editor is 1000 by 700 and the answer 2000 by 1400.
    double w = std::min ((double) width / scale, (double) height / scale * aspect);
    // The minimum wins over the host's size, so the answer can be larger than what was asked.
    w = juce::jlimit ((double) c->getMinimumWidth(), (double) c->getMaximumWidth(), w);
    const int logicalWidth = (int) std::lround (w);
    const int logicalHeight = (int) std::lround (logicalWidth / aspect);
    width = (uint32_t) std::lround (logicalWidth * scale);
    height = (uint32_t) std::lround (logicalHeight * scale);
    return true;
}

bool Gui::setSize (uint32_t width, uint32_t height)
{
    if (editor == nullptr)
        return false;
    uint32_t w = width, h = height;
    // Without a constrainer this leaves w and h as the host gave them.
    adjustSize (w, h);
    // The editor's setSize calls componentMovedOrResized before it returns; the flag keeps that
    // from asking the host for a resize in the middle of its own.
    const juce::ScopedValueSetter<bool> resizing (hostResizing, true);
    editor->setSize ((int) std::lround (w / scale), (int) std::lround (h / scale));
    // Set last, so that the host's whole pixels replace the size the callback derived from the
    // rounded editor.
    holder->setSize ((int) w, (int) h);
    // A size off the editor's aspect or limits is taken as the nearest it allows (hosts ask
    // adjust_size first; the next get_size says what it became).
    return true;
}

bool Gui::show()
{
    if (holder == nullptr)
        return false;
    holder->setVisible (true);
    return true;
}

bool Gui::hide()
{
    if (holder == nullptr)
        return false;
    holder->setVisible (false);
    return true;
}

// The editor resized itself (its corner): the holder follows and the host is asked for the size.
void Gui::componentMovedOrResized (juce::Component&, bool, bool wasResized)
{
    if (! wasResized || editor == nullptr)
        return;
    const auto area = holder->getLocalArea (editor.get(), editor->getLocalBounds());
    holder->setSize (area.getWidth(), area.getHeight());
    if (! hostResizing && hostGui != nullptr && hostGui->request_resize != nullptr)
        hostGui->request_resize (host, (uint32_t) area.getWidth(), (uint32_t) area.getHeight());
}

} // namespace vemra::clap
