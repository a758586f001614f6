#include "BundleArtwork.h"

juce::File artworkFolderFor (const juce::File& module)
{
    if (module.isDirectory())
        return module.hasFileExtension (".lv2") ? module.getChildFile ("Resources")
                                                : module.getChildFile ("Contents/Resources");

    const auto folder = module.getParentDirectory();

    // A VST3 module is the shared object two levels inside the bundle.
    const auto contents = folder.getParentDirectory();
    if (contents.getFileName() == "Contents" && contents.getParentDirectory().hasFileExtension (".vst3"))
        return contents.getChildFile ("Resources");

    // An LV2 bundle is flat: the shared object sits beside the Turtle files.
    if (folder.hasFileExtension (".lv2"))
        return folder.getChildFile ("Resources");

    // A CLAP plug-in is one file. In the build its pictures lie beside it; installed, in the
    // data folder of its prefix (<prefix>/lib/clap and <prefix>/share) or, in ~/.clap, in the
    // user's (~/.local/share).
    if (module.hasFileExtension (".clap") && ! folder.getChildFile ("RodiZuzuvez").isDirectory())
        for (const auto& data : { folder.getParentDirectory().getSiblingFile ("share/vemra-duru"),
                                  folder.getParentDirectory().getChildFile (".local/share/vemra-duru") })
            if (data.isDirectory())
                return data;

    // An installed program keeps its data in the share folder beside its bin folder.
    const auto shared = folder.getSiblingFile ("share").getChildFile ("vemra-duru");
    if (folder.getFileName() == "bin" && shared.isDirectory())
        return shared;

    return folder;
}

juce::Image loadBundleArtwork (const juce::String& relativePath)
{
    const auto module = juce::File::getSpecialLocation (juce::File::currentApplicationFile);
    return juce::ImageCache::getFromFile (artworkFolderFor (module).getChildFile (relativePath));
}
