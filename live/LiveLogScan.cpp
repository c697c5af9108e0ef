/*
 * Turns log text into counts and flags about the control-surface slots. scanLiveLog cuts the text
 * at the last marker, walks the slot lines after it and takes their numbers and quoted values with
 * two small parsers. It works on the given text alone and keeps nothing between calls.
 */
#include "live/LiveLogScan.h"

namespace orvantide::live
{
namespace
{
    const char* const blockMarker = "AMidiIO: Midi Remote Scripts:";
    const char* const slotPrefix = "MidiRemoteScript";

    /** The text after `key="` up to the next double quote; empty when the key is missing. */
    juce::String quotedValue (const juce::String& line, const juce::String& key)
    {
        const auto opener = key + "=\"";
        const auto start = line.indexOf (opener);

        if (start < 0)
            return {};

        return line.substring (start + opener.length()).upToFirstOccurrenceOf ("\"", false, false);
    }

    /** The leading decimal integer of a text (an optional sign, then digits); 0 when it starts
        with anything else. */
    int leadingInteger (const juce::String& text)
    {
        auto p = text.getCharPointer();
        bool negative = false;

        if (*p == '-' || *p == '+')
        {
            negative = *p == '-';
            ++p;
        }

        juce::int64 value = 0;

        while (juce::CharacterFunctions::isDigit (*p))
        {
            // Capping at each digit keeps the 64-bit sum from overflowing and the result within
            // int: 99999999999 ends as 2147483647.
            value = juce::jmin<juce::int64> (value * 10 + (*p - '0'), std::numeric_limits<int>::max());
            ++p;
        }

        return (int) (negative ? -value : value);
    }

    bool isOurName (const juce::String& name) { return name == "orvantide" || name == "Orvantide"; }
} // namespace

LiveLogScan scanLiveLog (const juce::String& logText)
{
    LiveLogScan scan;
    // A later block replaces what an earlier one said, so the search runs from the end of the
    // text.
    const auto markerAt = logText.lastIndexOf (blockMarker);

    if (markerAt < 0)
        return scan;

    auto lines = juce::StringArray::fromLines (logText.substring (markerAt));
    lines.remove (0); // the rest of the marker's own line

    for (const auto& rawLine : lines)
    {
        const auto line = rawLine.trim();

        // The first other line ends the block, even a blank one, so log text further down can't
        // add slots.
        if (! line.startsWith (slotPrefix))
            break;

        const auto slot = leadingInteger (line.fromFirstOccurrenceOf (slotPrefix, false, false).trim());

        if (slot > 6)
            continue;

        ++scan.slotsListed;

        const auto surface = quotedValue (line, "Control Surface");
        const auto input = quotedValue (line, "Input");
        const auto output = quotedValue (line, "Output");

        if (surface.isNotEmpty() && surface != "None")
            ++scan.usedSlots;

        if (isOurName (surface))
        {
            scan.ourScriptChosen = true;
            ++scan.ourScriptSlots;
        }

        // One slot can set this while another sets ourScriptChosen, so callers must decide which
        // flag counts first.
        if (surface == "None" && input == "Orvantide")
        {
            scan.turnedOff = true;

            if (output == "Orvantide" && scan.turnedOffSlot == 0)
                scan.turnedOffSlot = slot;
        }
    }

    // A marker with no slot lines after it gets here too: found is then true with all counts at 0.
    scan.found = true;
    return scan;
}
} // namespace orvantide::live
