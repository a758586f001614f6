#include "BundleArtwork.h"

juce::File artworkFolderFor (const juce::File& module)
{
    if (module.isDirectory())
        return module.getChildFile ("Contents/Resources");

    // On Linux the module is the shared object two levels inside the bundle, not the bundle.
    const auto contents = module.getParentDirectory().getParentDirectory();
    if (contents.getFileName() == "Contents" && contents.getParentDirectory().hasFileExtension (".vst3"))
        return contents.getChildFile ("Resources");

    return module.getParentDirectory();
}

juce::Image loadBundleArtwork (const juce::String& relativePath)
{
    const auto module = juce::File::getSpecialLocation (juce::File::currentApplicationFile);
    return juce::ImageCache::getFromFile (artworkFolderFor (module).getChildFile (relativePath));
}
