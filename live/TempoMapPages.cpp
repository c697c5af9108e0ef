/*
 * Collects the entries of successive pages and puts them back into the first reply. The caller
 * repeats mayAskForNextPage, the exchange and takePage while nextFrom is not 0, then calls finish.
 * The first failure sticks: from then on nextFrom gives 0 and the other steps refuse.
 */
#include "live/TempoMapPages.h"

#include "records/RecordJson.h"

namespace orvantide::live
{
namespace
{
    constexpr int largestTempoMapEntries = 65536;
    constexpr int largestTempoMapPages = 4096;
    constexpr const char* pagesDontAddUp = "the tempo map's pages don't add up";
    constexpr const char* stoppedAnswering = "the script stopped answering in the middle of the tempo map";

    bool isTrue (const juce::var& value) { return value.isBool() && (bool) value; }

    /** The script may put any number there; one beyond an int reads as the range's end. */
    int readInt (const juce::var& value) { return records::recordjson::truncatedInt (value); }
} // namespace

TempoMapPages::TempoMapPages (juce::var firstReply)
    : first (std::move (firstReply))
    , total (readInt (first["total"]))
{
    // The upper limit also keeps total + 1 from overflowing later.
    if (total < 0 || total > largestTempoMapEntries)
    {
        fail (pagesDontAddUp);
        return;
    }

    if (const auto* list = first["entries"].getArray())
        entries.addArray (*list);

    from = readInt (first["next"]);
}

bool TempoMapPages::fail (const char* text)
{
    failure = text;
    return false;
}

bool TempoMapPages::mayAskForNextPage()
{
    if (failed())
        return false;

    // The count rises here, so call this once per request. A total of 3 allows four requests; the
    // fifth fails.
    if (entries.size() > total || ++pages > juce::jmin (largestTempoMapPages, total + 1))
        return fail (pagesDontAddUp);

    return true;
}

bool TempoMapPages::takePage (const juce::var& page)
{
    if (failed())
        return false;

    // The echoed "from" must match, so an answer to another request is not added.
    if (page.getDynamicObject() == nullptr || ! isTrue (page["ok"]) || ! page.hasProperty ("from")
        || readInt (page["from"]) != from)
        return fail (stoppedAnswering);

    if (const auto* more = page["entries"].getArray())
        entries.addArray (*more);

    if (! page.hasProperty ("next"))
    {
        from = 0;
        return true;
    }

    const int next = readInt (page["next"]);

    // From 100, a next of 200 goes on and 0 ends, while 100 or 50 fails, so no page repeats.
    if (next != 0 && next <= from)
        return fail (pagesDontAddUp);

    from = next;
    return true;
}

juce::var TempoMapPages::finish()
{
    if (failed())
        return {};

    if (entries.size() != total)
    {
        fail (pagesDontAddUp);
        return {};
    }

    // The var shares its object, so other holders of the first reply see the full list too.
    first.getDynamicObject()->setProperty ("entries", entries);
    return first;
}
} // namespace orvantide::live
