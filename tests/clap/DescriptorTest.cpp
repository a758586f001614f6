// What a host reads before it plays a note: the entry and its factory, the descriptor, the
// ports and the latency, each as the CLAP interface defines it.

#include "ClapFixture.h"

#include <set>

using namespace clapTest;

// Queries the loaded library's factory directly, without creating an instance. Pointers that later
// lines dereference are checked with ASSERT, which ends the test; the other checks use EXPECT, so
// one run reports every mismatch.
TEST (ClapDescriptor, TheFactoryHoldsOneInstrumentWithItsIdentityAndFeatures)
{
    auto& library = Library::get();
    EXPECT_TRUE (clap_version_is_compatible (library.entry->clap_version));
    ASSERT_NE (library.factory, nullptr);
    EXPECT_EQ (library.entry->get_factory ("com.vemra-instruments.no-such-factory"), nullptr);

    ASSERT_EQ (library.factory->get_plugin_count (library.factory), 1u);
    // With a count of 1 the only valid index is 0, so index 1 is the first one past the end and
    // must give null.
    EXPECT_EQ (library.factory->get_plugin_descriptor (library.factory, 1), nullptr);
    const auto* d = library.factory->get_plugin_descriptor (library.factory, 0);
    ASSERT_NE (d, nullptr);
    EXPECT_TRUE (clap_version_is_compatible (d->clap_version));
    EXPECT_STREQ (d->id, pluginId);
    EXPECT_STREQ (d->name, "Vemra Duru");
    EXPECT_STREQ (d->vendor, "Vemra Instruments");
    EXPECT_STREQ (d->version, VEMRA_VERSION);
    ASSERT_NE (d->url, nullptr);
    // Searching backwards from position 0 can match only at the very start, so the result is 0 for
    // a URL with this prefix and npos for any other.
    EXPECT_EQ (std::string (d->url).rfind ("https://", 0), 0u) << d->url;

    ASSERT_NE (d->features, nullptr);
    std::set<std::string> features;
    // The feature list carries no length; a null pointer ends it.
    for (const char* const* f = d->features; *f != nullptr; ++f)
        features.insert (*f);
    for (const char* wanted : { CLAP_PLUGIN_FEATURE_INSTRUMENT, CLAP_PLUGIN_FEATURE_SYNTHESIZER, CLAP_PLUGIN_FEATURE_STEREO })
        EXPECT_EQ (features.count (wanted), 1u) << wanted;

    // The temporary host lives until the end of this full expression, so its pointer stays valid
    // throughout the call.
    EXPECT_EQ (library.factory->create_plugin (library.factory, Host().clap(), "com.vemra-instruments.other"), nullptr);
}

TEST (ClapDescriptor, OneStereoOutputOneNoteInputPreferringClapNotesAndEightSamplesOfLatency)
{
    Instance instance;
    const auto* ports = instance.extension<clap_plugin_audio_ports_t> (CLAP_EXT_AUDIO_PORTS);
    ASSERT_NE (ports, nullptr);
    // The last argument of count and get selects the direction: true for inputs, false for
    // outputs.
    EXPECT_EQ (ports->count (instance.plugin, true), 0u);
    ASSERT_EQ (ports->count (instance.plugin, false), 1u);
    clap_audio_port_info_t port {};
    ASSERT_TRUE (ports->get (instance.plugin, 0, false, &port));
    EXPECT_EQ (port.channel_count, 2u);
    EXPECT_NE (port.flags & CLAP_AUDIO_PORT_IS_MAIN, 0u);
    ASSERT_NE (port.port_type, nullptr);
    EXPECT_STREQ (port.port_type, CLAP_PORT_STEREO);
    EXPECT_FALSE (ports->get (instance.plugin, 1, false, &port));
    // There are no audio inputs, so even index 0 is refused on that side.
    EXPECT_FALSE (ports->get (instance.plugin, 0, true, &port));

    const auto* notes = instance.extension<clap_plugin_note_ports_t> (CLAP_EXT_NOTE_PORTS);
    ASSERT_NE (notes, nullptr);
    EXPECT_EQ (notes->count (instance.plugin, false), 0u);
    ASSERT_EQ (notes->count (instance.plugin, true), 1u);
    clap_note_port_info_t input {};
    ASSERT_TRUE (notes->get (instance.plugin, 0, true, &input));
    EXPECT_EQ (input.preferred_dialect, (std::uint32_t) CLAP_NOTE_DIALECT_CLAP);
    // Each dialect is one bit of the supported mask, whereas the preferred dialect above is a
    // single value.
    for (std::uint32_t dialect : { CLAP_NOTE_DIALECT_CLAP, CLAP_NOTE_DIALECT_MIDI, CLAP_NOTE_DIALECT_MIDI_MPE })
        EXPECT_NE (input.supported_dialects & dialect, 0u) << dialect;
    EXPECT_FALSE (notes->get (instance.plugin, 1, true, &input));

    const auto* latency = instance.extension<clap_plugin_latency_t> (CLAP_EXT_LATENCY);
    ASSERT_NE (latency, nullptr);
    EXPECT_EQ (latency->get (instance.plugin), 8u);
    // Latency is counted in samples, so it stays 8 at both rates although the time shrinks, from
    // about 0.18 ms at 44100 Hz to 0.08 ms at 96000 Hz.
    for (double rate : { 44100.0, 96000.0 })
    {
        ASSERT_TRUE (instance.activate (rate));
        EXPECT_EQ (latency->get (instance.plugin), 8u) << rate;
        // Activation is refused while active, so the next rate needs this first.
        instance.deactivate();
    }

    EXPECT_EQ (instance.plugin->get_extension (instance.plugin, "com.vemra-instruments.no-such-extension"), nullptr);
    EXPECT_NE (instance.state, nullptr);
    EXPECT_NE (instance.params, nullptr);
    EXPECT_NE (instance.gui, nullptr);
    ASSERT_NE (instance.programs, nullptr);
    EXPECT_EQ (instance.programs->count (instance.plugin), 12u);
}
