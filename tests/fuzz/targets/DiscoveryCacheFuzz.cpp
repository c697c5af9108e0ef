// The plug-in discovery's cache read back from disk ("discovery-cache.json", at most 64 KiB): the
// input is the file's text, read and checked as the discovery reads it. A cache the reader takes,
// written again, reads back with the same entries (texts aside: the reader takes a character
// written as an escape as "?").

#include "FuzzInput.h"

#include "plugins/DiscoveryCache.h"

using namespace orvantide;

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const auto bytes = fuzz::bytesOf (data, size);

    if (bytes.size() > (std::size_t) plugins::maximumCacheFileBytes)
        return 0;

    const auto contents = plugins::parseDiscoveryCache (bytes);

    if (! contents)
        return 0;

    const auto again = plugins::parseDiscoveryCache (
        plugins::formatDiscoveryCache (contents->entries, contents->platform, contents->architecture));
    fuzz::require (again.has_value() && again->entries.size() == contents->entries.size(),
                   "a cache that was read, written again, reads back the same");

    for (std::size_t i = 0; i < again->entries.size(); ++i)
        fuzz::require (again->entries[i].metadata == contents->entries[i].metadata
                           && again->entries[i].record.integrationId
                                  == contents->entries[i].record.integrationId,
                       "a cache entry's integration and metadata read back as they were written");

    return 0;
}
