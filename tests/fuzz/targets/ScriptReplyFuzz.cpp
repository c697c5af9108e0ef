// The control-surface script's replies as the script link reads them in one tempo-map read:
// each piece of the input is one datagram from the script's port. The link takes a datagram
// only as the answer to the request it waits for (the ids count up from 1), so others are
// dropped; the first answer is the ping's, the second the tempo map's first reply, and the
// further ones its pages, put together and read as a map, a constant tempo or a refusal.

#include "FuzzInput.h"

#include "live/LiveScriptLink.h"
#include "live/TempoMapPages.h"
#include "records/RecordJson.h"

using namespace orvantide;

namespace
{
bool isTrue (const juce::var& value) { return value.isBool() && (bool) value; }

/** What a reply read as a tempo map may hold: at most 1,024 pieces. */
void readAsTempoMap (const juce::var& reply)
{
    const auto read = live::readTempoMapReply (reply);

    if (read.source != shared::TempoMapSource::map)
        return;

    fuzz::require (! read.map.segments.empty() && read.map.segments.size() <= 1024,
                   "a tempo map read from the script has 1 to 1,024 pieces");

    // What KIVO then asks of the map, from the lanes to the panels.
    for (const double beat : { -1.0, 0.0, 3.5, 1.0e6 })
        fuzz::require (std::isfinite (read.map.beatsToSeconds (beat))
                           && std::isfinite (read.map.tempoAtBeat (beat)),
                       "the map gives finite seconds and tempos for finite beats");
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    int waitingFor = 1;
    juce::var firstMapReply;
    std::optional<live::TempoMapPages> pages;

    for (const auto datagram : fuzz::splitPieces (fuzz::bytesOf (data, size)))
    {
        const auto reply = live::readScriptReply (datagram.data(), datagram.size(), waitingFor);

        if (reply.isVoid())
            continue;

        fuzz::require (reply.getDynamicObject() != nullptr
                           && records::recordjson::truncatedInt (reply["id"]) == waitingFor,
                       "only an object answering the request's id is taken");
        const auto answered = waitingFor++;

        if (answered == 1)
        {
            // The ping: the program's own script, and which version of it.
            const auto script = reply["script"].toString();
            juce::ignoreUnused (isTrue (reply["ok"]) && (script == "orvantide" || script == "Orvantide"),
                                reply["version"].toString());
            continue;
        }

        if (answered == 2)
        {
            if (! (isTrue (reply["ok"]) && reply.hasProperty ("next")))
            {
                readAsTempoMap (reply);
                return 0;
            }

            pages.emplace (reply);
        }
        else if (! pages->takePage (reply))
        {
            return 0;
        }

        if (pages->nextFrom() <= 0)
            break;

        if (! pages->mayAskForNextPage())
            return 0;
    }

    if (pages && pages->nextFrom() <= 0)
        if (const auto whole = pages->finish(); ! whole.isVoid())
            readAsTempoMap (whole);

    return 0;
}
