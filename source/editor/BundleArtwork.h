#pragma once

#include <juce_graphics/juce_graphics.h>

// The two large pictures (knob atlas, panel) are not compiled in: the build places them beside
// each format's binary, and they are read from there at run time. Message thread.

// The folder that holds the artwork for the binary or bundle at `module`:
//  - a VST3 bundle (<name>.vst3, or its binary <name>.vst3/Contents/<architecture>/<name>.so):
//    <name>.vst3/Contents/Resources;
//  - an LV2 bundle (<name>.lv2, or its binary <name>.lv2/<name>.so): <name>.lv2/Resources;
//  - an installed program (<prefix>/bin/<program> with <prefix>/share/vemra-duru present):
//    <prefix>/share/vemra-duru;
//  - a CLAP plug-in (<name>.clap) with no artwork folder beside it: <prefix>/share/vemra-duru
//    for <prefix>/lib/clap/<name>.clap, ~/.local/share/vemra-duru for ~/.clap/<name>.clap,
//    where present;
//  - any other file (the standalone program in the build, a test program): its own folder.
juce::File artworkFolderFor (const juce::File& module);

// The picture at `relativePath` ("/" between folders) below this module's artwork folder, or a
// null image when it is missing or unreadable. Decoded pictures are shared through JUCE's cache.
juce::Image loadBundleArtwork (const juce::String& relativePath);
