#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <clap/ext/params.h>

#include <atomic>
#include <cmath>

namespace render::clap
{

// A CLAP parameter as JUCE's hosting sees one: normalised linearly between the plug-in's
// limits (the plug-in's own steps take out the float's rounding), stepped ones on whole
// numbers. The value the host last set and the one the plug-in last reported are kept as
// the plug-in's plain doubles.
class Parameter final : public juce::AudioPluginInstance::HostedParameter
{
public:
    Parameter (const clap_plugin_t& p, const clap_plugin_params_t& e, const clap_param_info_t& i, double value)
        : plugin (p), params (e), info (i), name (juce::String::fromUTF8 (i.name)), current (value)
    {
    }

    clap_id id() const { return info.id; }
    void* cookie() const { return info.cookie; }

    float getValue() const override { return toNormalised (current.load()); }

    void setValue (float normalised) override { send (toPlain (normalised)); }

    // The plug-in's own value, after a rescan or an output event.
    void received (double plain) { current.store (plain); }

    // The value the host set since the last call, to go to the plug-in.
    bool takePending (double& plain)
    {
        if (! pending.exchange (false, std::memory_order_acquire))
            return false;
        plain = queued.load (std::memory_order_relaxed);
        return true;
    }

    void dropPending() { pending.store (false); }

    float getDefaultValue() const override { return toNormalised (info.default_value); }
    juce::String getName (int maximumLength) const override { return name.substring (0, maximumLength); }
    juce::String getLabel() const override { return {}; }
    juce::String getParameterID() const override { return juce::String (info.id); }
    bool isAutomatable() const override { return (info.flags & CLAP_PARAM_IS_AUTOMATABLE) != 0; }
    bool isDiscrete() const override { return stepped(); }
    bool isBoolean() const override { return stepped() && info.max_value - info.min_value == 1.0; }

    int getNumSteps() const override
    {
        return stepped() ? (int) (info.max_value - info.min_value) + 1 : juce::AudioProcessor::getDefaultNumParameterSteps();
    }

    juce::String getText (float normalised, int maximumLength) const override
    {
        char display[CLAP_NAME_SIZE] {};
        const double plain = toPlain (normalised);
        if (params.value_to_text != nullptr && params.value_to_text (&plugin, info.id, plain, display, sizeof (display)))
            return juce::String::fromUTF8 (display).substring (0, maximumLength);
        return juce::String (plain).substring (0, maximumLength);
    }

    float getValueForText (const juce::String& shown) const override
    {
        double plain = 0.0;
        if (params.text_to_value == nullptr || ! params.text_to_value (&plugin, info.id, shown.toRawUTF8(), &plain))
            return getValue();
        return toNormalised (plain);
    }

private:
    bool stepped() const { return (info.flags & CLAP_PARAM_IS_STEPPED) != 0; }

    double toPlain (float normalised) const
    {
        const double plain = info.min_value + juce::jlimit (0.0, 1.0, (double) normalised) * (info.max_value - info.min_value);
        return stepped() ? std::round (plain) : plain;
    }

    float toNormalised (double plain) const
    {
        const double span = info.max_value - info.min_value;
        return span > 0.0 ? (float) juce::jlimit (0.0, 1.0, (plain - info.min_value) / span) : 0.0f;
    }

    void send (double plain)
    {
        current.store (plain);
        queued.store (plain, std::memory_order_relaxed);
        pending.store (true, std::memory_order_release);
    }

    const clap_plugin_t& plugin;
    const clap_plugin_params_t& params;
    const clap_param_info_t info;
    const juce::String name;
    std::atomic<double> current;
    std::atomic<double> queued { 0.0 };
    std::atomic<bool> pending { false };
};

} // namespace render::clap
