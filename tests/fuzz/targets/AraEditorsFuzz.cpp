// The ARA editor search's list read back from disk ("ara-editors.json"): the input is the file,
// loaded as the search loads it when its data folder is set, and its lists read as the program's
// editor choice and aligner catalogue read them.

#include "FuzzInput.h"

#include "plugins/AraEditorSearch.h"

using namespace orvantide;

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    fuzz::silenceLog();
    const auto file = fuzz::writeScratchFile ("ara/ara-editors.json", fuzz::bytesOf (data, size));

    plugins::AraEditorSearch search;
    search.setDataFolder (file.getParentDirectory());

    for (const auto& editor : search.editors())
        juce::ignoreUnused (search.findEditor (editor.id));

    juce::ignoreUnused (search.alignerEntries(), search.crashedPaths());
    return 0;
}
