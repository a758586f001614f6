#pragma once

#include <juce_graphics/juce_graphics.h>

// The two large pictures (knob atlas, panel) are not compiled in: the build places them in the
// bundle's Contents/Resources folder, and they are read from there at run time. Message thread.

// The folder that holds the bundle artwork for a plug-in module at `module`: the bundle's
// Contents/Resources for a bundle folder, or for a module file inside a .vst3 bundle
// (<bundle>.vst3/Contents/<architecture>/<name>.so); otherwise the folder holding the file.
juce::File artworkFolderFor (const juce::File& module);

// The picture at `relativePath` ("/" between folders) below this module's artwork folder, or a
// null image when it is missing or unreadable. Decoded pictures are shared through JUCE's cache.
juce::Image loadBundleArtwork (const juce::String& relativePath);
