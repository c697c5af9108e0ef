#pragma once

#include <juce_core/juce_core.h>

namespace orvantide::live
{
/** The pages of one tempo-map reply put together as the control-surface script sends them:
    the first reply announces the "total" of entries and the "from" of the next page in
    "next"; each page answers one "from" with more "entries" and the next "from" (0 or none
    when it is the last). The script decides how many pages come, so the reader keeps to what
    the first reply announced: at most the total of entries (65,536 at most) and at most
    total + 1 pages (4,096 at most), each "next" beyond the page before. A plain value,
    without the exchange itself (LiveScriptLink asks for the pages). */
class TempoMapPages
{
public:
    /** Starts from the script's first reply, whose "ok" is true and which carries "next". */
    explicit TempoMapPages (juce::var firstReply);

    /** The "from" of the page to ask for, 0 once no more page is due or the pages failed. */
    int nextFrom() const noexcept { return failed() ? 0 : from; }

    /** Called before asking for the next page: false, failing the pages, when more entries or
        more pages came than the first reply allows. */
    bool mayAskForNextPage();

    /** Takes the answer to the page asked for (a void value when none came): false, failing
        the pages, when it is no page of this "from" or its "next" goes back. */
    bool takePage (const juce::var& page);

    /** After the last page: the first reply with the entries of every page, or a void value,
        failing the pages, when their entries do not add up to the total. */
    juce::var finish();

    bool failed() const noexcept { return failure.isNotEmpty(); }

    /** Why the pages failed, in the words of the runtime log; empty while they did not. */
    const juce::String& failureText() const noexcept { return failure; }

private:
    bool fail (const char* text);

    juce::var first;
    juce::Array<juce::var> entries;
    int total = 0;
    int from = 0;
    int pages = 0;
    juce::String failure;
};
} // namespace orvantide::live
