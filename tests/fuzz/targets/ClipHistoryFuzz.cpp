// KIVO's clip histories read back from disk: the input is one history file, read as the history
// store reads each file (the framework's JSON parser, then the history's rules) and as its list
// is rebuilt from the folder. A history the reader takes, written again, reads back the same.

#include "FuzzInput.h"

#include "records/ClipHistory.h"
#include "records/ClipHistoryStore.h"

using namespace orvantide;

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    fuzz::silenceLog();
    const auto bytes = fuzz::bytesOf (data, size);
    const auto folder = fuzz::scratchFolder().getChildFile ("history");
    folder.deleteRecursively();
    const auto file = fuzz::writeScratchFile ("history/clip-history-1.json", bytes);

    juce::var document;
    records::cliphistory::History history;

    if (juce::JSON::parse (file.loadFileAsString(), document).wasOk()
        && records::readClipHistory (document, history))
    {
        records::cliphistory::History again;
        fuzz::require (
            records::readClipHistory (
                juce::JSON::parse (juce::JSON::toString (records::writeClipHistory (history))), again)
                && again == history,
            "a history that was read, written again, reads back the same");
    }

    records::ClipHistoryStore store (folder);
    store.reload();
    juce::String error;
    records::cliphistory::History loaded;
    juce::ignoreUnused (store.load ("clip-history-1", loaded, error));
    return 0;
}
