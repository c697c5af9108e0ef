/*
 * Feeds JSON to the functions that read panel views and checks what they make of wrong types,
 * numbers out of range, long lists and odd colours. A text goes through json or jsonOf into a
 * juce::var and from there through a read function into a plain struct. The readers report no
 * errors: a bad value becomes a default, is clamped or cut, or is left out. parseViewJson works
 * differently, as it returns false with a problem text, and it checks size and nesting before the
 * parser sees the text.
 */
#include "panel/AlignView.h"
#include "panel/EditView.h"
#include "panel/ViewJsonLimits.h"
#include "panel/ViewValues.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

namespace
{
using namespace orvantide::panel;

// Takes literals, read as UTF-8. A parse error is recorded with EXPECT, since ASSERT can be used
// only in functions that return void, so the caller still goes on with what was parsed.
juce::var json (const char* text)
{
    juce::var parsed;
    const auto result = juce::JSON::parse (juce::String (juce::CharPointer_UTF8 (text)), parsed);
    EXPECT_TRUE (result.wasOk()) << text;
    return parsed;
}

/** An array of count copies of the element text. */
juce::String repeated (const juce::String& element, int count)
{
    // Each "#" in the element becomes its index, so entries can be told apart: "Dub #" with a
    // count of 2 gives "Dub 0" and "Dub 1". A count of 0 gives "[]".
    juce::StringArray parts;

    for (int i = 0; i < count; ++i)
        parts.add (element.replace ("#", juce::String (i)));

    return "[" + parts.joinIntoString (",") + "]";
}

// For texts put together at run time. Its failure message leaves out the text, which can be very
// long.
juce::var jsonOf (const juce::String& text)
{
    juce::var parsed;
    EXPECT_TRUE (juce::JSON::parse (text, parsed).wasOk());
    return parsed;
}
} // namespace

TEST (AlignViewRead, NumbersAreReadOnlyFromJsonNumbersAndClamped)
{
    // The getter in each row lets one table check different fields of the view.
    struct Case
    {
        const char* view;
        std::function<int (const AlignView&)> field;
        int expected;
    };

    const auto maxDubs = [] (const AlignView& v) { return v.maxDubs; };
    const auto preparing = [] (const AlignView& v) { return v.preparing; };
    const auto appliedLeft = [] (const AlignView& v) { return v.appliedLeft; };

    // maxDubs stays within 1 to 8 and is 8 by default. 7.9 loses its fraction, 0 and -4 rise to 1,
    // and "5" in quotes is no number and gives the default. 1e300 must be clamped before it is
    // cast, because casting a double that does not fit into an int is undefined. appliedLeft has
    // no floor at 0, so -5 stays.
    const Case cases[] = {
        { R"({"maxDubs": 7.9})", maxDubs, 7 },
        { R"({"maxDubs": "5"})", maxDubs, 8 },
        { R"({"maxDubs": 0})", maxDubs, 1 },
        { R"({"maxDubs": 12})", maxDubs, 8 },
        { R"({"maxDubs": -4})", maxDubs, 1 },
        { R"({"maxDubs": 1e300})", maxDubs, 8 },
        { R"({"maxDubs": true})", maxDubs, 8 },
        { R"({"preparing": -3})", preparing, 0 },
        { R"({"preparing": 11})", preparing, 8 },
        { R"({"appliedLeft": -5})", appliedLeft, -5 },
        { R"({"appliedLeft": -1e300})", appliedLeft, std::numeric_limits<int>::min() },
    };

    for (const auto& c : cases)
        EXPECT_EQ (c.field (readAlignView (json (c.view))), c.expected) << c.view;
}

TEST (AlignViewRead, AViewThatIsNoObjectGivesTheDefaults)
{
    // The last text has a valid view inside an array. The reader must not look into it, so the
    // screen stays empty.
    for (const auto* text : { "[1, 2, 3]", R"("a text")", "42", "null", R"([{"screen": "aligned"}])" })
    {
        // fromString is used because JSON::parse accepts just an object or an array at the top,
        // and some of these texts are plain values.
        const auto value = juce::JSON::fromString (text);
        // fromString also returns void for a syntax error. This makes sure the other texts were
        // really parsed and null alone is void.
        EXPECT_EQ (value.isVoid(), juce::String (text) == "null") << text;
        const auto view = readAlignView (value);
        EXPECT_EQ (view.screen, AlignScreen::empty) << text;
        EXPECT_EQ (view.engine, "VocAlign") << text;
        EXPECT_EQ (view.maxDubs, 8) << text;
        EXPECT_TRUE (view.findDubsByName) << text;
        EXPECT_TRUE (view.dubs.empty()) << text;

        const auto edit = readEditView (value);
        EXPECT_EQ (edit.screen, EditScreen::empty) << text;
        EXPECT_EQ (edit.editor.verb, "Tune") << text;
        EXPECT_TRUE (edit.editor.pitch) << text;
        // -1 is the default, so a view without this count can be told from one that read 0 clips.
        EXPECT_EQ (edit.readClips, -1) << text;
        EXPECT_EQ (edit.selection.color, 0xff7fa8ffu) << text;
        EXPECT_EQ (edit.selection.clips, 1) << text;
    }
}

TEST (AlignViewRead, ScreenWordsAreExact)
{
    // Upper and lower case matter, and a number is not taken as a position in the enum. An unknown
    // word gives the empty screen.
    EXPECT_EQ (readAlignView (json (R"({"screen": "Aligned"})")).screen, AlignScreen::empty);
    EXPECT_EQ (readAlignView (json (R"({"screen": "aligned"})")).screen, AlignScreen::aligned);
    EXPECT_EQ (readAlignView (json (R"({"screen": "reverted"})")).screen, AlignScreen::reverted);
    EXPECT_EQ (readAlignView (json (R"({"screen": 4})")).screen, AlignScreen::empty);
    EXPECT_EQ (readEditView (json (R"({"screen": "noBridge"})")).screen, EditScreen::noBridge);
    // Each view has its own words, so one that belongs to the align view means nothing to the edit
    // view.
    EXPECT_EQ (readEditView (json (R"({"screen": "aligned"})")).screen, EditScreen::empty);
    // Were the word cut to a fixed length and trimmed before the comparison, this one could pass
    // as "editing".
    EXPECT_EQ (readEditView (json (R"({"screen": "editing                        x"})")).screen,
               EditScreen::empty);
}

TEST (AlignViewRead, EngineAndFlagsFollowTheirDefaults)
{
    // An empty name counts as missing, so the default is used.
    EXPECT_EQ (readAlignView (json (R"({"engine": ""})")).engine, "VocAlign");
    EXPECT_EQ (readAlignView (json (R"({"engine": "Sync Vx"})")).engine, "Sync Vx");
    EXPECT_FALSE (readAlignView (json (R"({"findDubsByName": false})")).findDubsByName);
    // Left out, this flag is true; present with a value that is not a JSON boolean, it is false.
    // The number 1 therefore turns it off.
    EXPECT_FALSE (readAlignView (json (R"({"findDubsByName": 1})")).findDubsByName);
    EXPECT_FALSE (readAlignView (json (R"({"manual": "true"})")).manual);

    const auto view = readAlignView (json (R"({"selectedDub": {"track": "Vox 2", "reverted": 1}})"));
    EXPECT_EQ (view.selectedDubTrack, "Vox 2");
    EXPECT_FALSE (view.selectedDubReverted);
    EXPECT_TRUE (readAlignView (json (R"({"selectedDub": {"reverted": true}})")).selectedDubReverted);
    // selectedDub has to be an object. An array is passed over and leaves the track empty.
    EXPECT_EQ (readAlignView (json (R"({"selectedDub": ["Vox"]})")).selectedDubTrack, "");
}

TEST (AlignViewRead, ListsKeepTheirFirstEntriesUpToTheirLimit)
{
    // 40 entries go in and the first 32 stay, so the last one kept is "Dub 31" and the order is
    // unchanged.
    const auto align = readAlignView (jsonOf (R"({"dubs": )" + repeated (R"({"track": "Dub #"})", 40) + "}"));
    ASSERT_EQ (align.dubs.size(), 32u);
    EXPECT_EQ (align.dubs.front().track, "Dub 0");
    EXPECT_EQ (align.dubs.back().track, "Dub 31");

    // Each list gets more entries than its limit, "rows" by just one. The track names are a digit
    // and 70 letters, 71 characters in all, and are cut to 60.
    const auto edit =
        readEditView (jsonOf (R"({"editors": )" + repeated (R"({"id": "e#"})", 20) + R"(, "doubles": )"
                              + repeated (R"({"track": "T#"})", 10) + R"(, "rows": )"
                              + repeated (R"({"label": "r#"})", 17) + R"(, "bridgeTracks": )"
                              + repeated (R"("#)" + juce::String::repeatedString ("x", 70) + "\"", 9) + "}"));
    EXPECT_EQ (edit.editors.size(), 16u);
    EXPECT_EQ (edit.doubles.size(), 8u);
    EXPECT_EQ (edit.rows.size(), 16u);
    ASSERT_EQ (edit.bridgeTracks.size(), 8);
    EXPECT_EQ (edit.bridgeTracks[7].length(), 60);
    EXPECT_TRUE (edit.bridgeTracks[7].startsWith ("7x"));
}

TEST (AlignViewRead, ListsSkipWhatIsNoObjectAndStopLookingAfterABound)
{
    const auto mixed =
        readAlignView (json (R"({"dubs": ["Vox", 3, [{"track": "inner"}], {"track": "Real"}, null]})"));
    // Texts, numbers and null are passed over without using up a place. The object inside the
    // nested array is not lifted out, so "Real" is the only entry.
    ASSERT_EQ (mixed.dubs.size(), 1u);
    EXPECT_EQ (mixed.dubs[0].track, "Real");

    // A peer that pads a list with junk cannot make the reader walk all of it.
    const auto padded =
        readAlignView (jsonOf (R"({"dubs": )" + repeated ("0", maxListElementsExamined).dropLastCharacters (1)
                               + R"(, {"track": "late"}]})"));
    // The closing bracket of the repeated list is removed so that one more element can follow.
    // That puts the object right behind the maxListElementsExamined zeros, the first place no
    // longer looked at.
    EXPECT_TRUE (padded.dubs.empty());

    const auto bridgeTracks =
        readEditView (json (R"({"bridgeTracks": [1, true, {"a": 1}, "Bass"]})")).bridgeTracks;
    // A list of texts keeps the place of an element it cannot read, as an empty string, where a
    // list of objects leaves it out. Four go in and four come out.
    ASSERT_EQ (bridgeTracks.size(), 4);
    EXPECT_EQ (bridgeTracks[0], "1");
    EXPECT_EQ (bridgeTracks[2], "") << "an object is no text, not its address";
    EXPECT_EQ (bridgeTracks[3], "Bass");

    // A text field takes a number as its digits, so 12 becomes "12", but an object or array gives
    // an empty text. For the engine, that empty text then leads to the default name.
    EXPECT_EQ (readDubRow (json (R"({"track": {"name": "Vox"}})")).track, "");
    EXPECT_EQ (readAlignView (json (R"({"toast": ["a", "b"]})")).toast, "");
    EXPECT_EQ (readAlignView (json (R"({"engine": {"x": 1}})")).engine, "VocAlign");
    EXPECT_EQ (readClipRef (json (R"({"track": 12})")).track, "12");
}

TEST (ViewRowsRead, ColoursAreSixHexDigitsWithOrWithoutTheHash)
{
    struct Case
    {
        const char* value;
        juce::uint32 expected;
    };

    const juce::uint32 grey = 0xff8a8d94;
    // Spaces around the value are dropped, one hash may come first, and then exactly six hex
    // digits must follow, in either case. The result has ff as its alpha, so "#000000" gives
    // 0xff000000. Anything else gives the grey.
    const Case cases[] = {
        { R"("#7fa8ff")", 0xff7fa8ff },
        { R"("7FA8FF")", 0xff7fa8ff },
        { R"("  #7Fa8fF ")", 0xff7fa8ff },
        { R"("##7fa8ff")", grey },
        { R"("#7fa8f")", grey },
        { R"("#7fa8ff0")", grey },
        { R"("#7fa8fg")", grey },
        { R"("")", grey },
        { "null", grey },
        { "[1]", grey },
        { R"("0x7fa8ff")", grey },
        { R"("#000000")", 0xff000000 },
    };

    for (const auto& c : cases)
    {
        // The value is put in as raw JSON, which is why text values in the table carry their own
        // quotes and null or [1] can be tried as well.
        const auto row = readDubRow (jsonOf (juce::String (R"({"color": )") + c.value + "}"));
        EXPECT_EQ (row.color, c.expected) << c.value;
    }

    // A clip follows the same rules but has its own fallback colour in place of the grey.
    EXPECT_EQ (readClipRef (json (R"({"color": "bad"})")).color, 0xff7fa8ffu);
    EXPECT_EQ (readClipRef (json (R"({"color": "#102030"})")).color, 0xff102030u);
}

TEST (ViewRowsRead, TicksCountsAndSecondsFollowTheirRules)
{
    // A missing tick is true for a dub row and false for a track row. A value of the wrong type is
    // false in the dub row, whatever its default.
    EXPECT_FALSE (readDubRow (json (R"({"ticked": 1})")).ticked);
    EXPECT_TRUE (readDubRow (json (R"({"track": "Vox"})")).ticked);
    EXPECT_FALSE (readTrackRow (json (R"({"track": "Vox"})")).ticked);
    EXPECT_TRUE (readTrackRow (json (R"({"ticked": true})")).ticked);

    // A clip count is at least 1 and an unchanged count at least 0, while a track index has no
    // lower bound and keeps -9.
    EXPECT_EQ (readClipRef (json (R"({"clips": 0})")).clips, 1);
    EXPECT_EQ (readClipRef (json (R"({"clips": 3})")).clips, 3);
    EXPECT_EQ (readEditRow (json (R"({"clips": -7})")).clips, 1);
    EXPECT_EQ (readEditRow (json (R"({"unchanged": -2})")).unchanged, 0);
    EXPECT_EQ (readClipRef (json (R"({"trackIndex": -9})")).trackIndex, -9);

    // Seconds may come as text, unlike maxDubs above. A negative number or an array gives 0.
    EXPECT_DOUBLE_EQ (readTrackRow (json (R"({"seconds": "2.5"})")).seconds, 2.5);
    EXPECT_DOUBLE_EQ (readTrackRow (json (R"({"seconds": 4})")).seconds, 4.0);
    EXPECT_DOUBLE_EQ (readTrackRow (json (R"({"seconds": -1})")).seconds, 0.0);
    EXPECT_DOUBLE_EQ (readTrackRow (json (R"({"seconds": [3]})")).seconds, 0.0);

    const auto edit =
        readEditView (json (R"({"warp": {"kept": -1, "offMoved": 2.7, "offOther": "3"}, "applyCount": "12",
                                               "unchangedClips": 4.9, "totalClips": -3, "readClips": -4})"));
    // The counts follow different rules. Those in "warp" ignore text, so "3" gives 0, while
    // applyCount reads "12" as 12. Fractions are dropped, 2.7 to 2 and 4.9 to 4. totalClips stops
    // at 0, but readClips may be negative and keeps -4.
    EXPECT_EQ (edit.warpKept, 0);
    EXPECT_EQ (edit.warpOffMoved, 2);
    EXPECT_EQ (edit.warpOffOther, 0);
    EXPECT_EQ (edit.applyCount, 12);
    EXPECT_EQ (edit.unchangedClips, 4);
    EXPECT_EQ (edit.totalClips, 0);
    EXPECT_EQ (edit.readClips, -4);
}

TEST (ViewRowsRead, TextsAreCutByCharacters)
{
    // This letter takes two bytes in UTF-8. A cut after 120 bytes would leave 60 of them, so the
    // length below shows that characters are counted.
    const auto longName =
        juce::String::repeatedString (juce::String::charToString ((juce::juce_wchar) 0xe9), 130);
    // The var takes a counted reference to the new object on the next line and frees it at the
    // end. The raw pointer may be used to fill in properties as long as row holds the object.
    auto* object = new juce::DynamicObject();
    juce::var row (object);
    object->setProperty ("track", longName);
    object->setProperty ("duration", "12345678901234567890");

    const auto dub = readDubRow (row);
    EXPECT_EQ (dub.track.length(), 120);
    EXPECT_EQ (dub.track, longName.substring (0, 120));
    // The limit differs by field: 16 characters for a duration, 120 for a track and 300 for a
    // toast.
    EXPECT_EQ (dub.duration, "1234567890123456");
    EXPECT_EQ (readAlignView (jsonOf ("{\"toast\": \"" + juce::String::repeatedString ("t", 400) + "\"}"))
                   .toast.length(),
               300);
}

TEST (ViewRowsRead, EditorEntriesFillTheirShortNameVerbAndPitch)
{
    // An empty short name is filled with the first word of the name, here "Melodyne". A missing
    // verb becomes "Tune", and a missing pitch counts as true.
    const auto twoWords = readEditorEntry (json (R"({"name": "Melodyne Studio", "short": ""})"));
    EXPECT_EQ (twoWords.shortName, "Melodyne");
    EXPECT_EQ (twoWords.verb, "Tune");
    EXPECT_TRUE (twoWords.pitch);

    // An empty verb is treated like a missing one, but a pitch of 0 is present without being a
    // JSON true and so reads as false.
    const auto oneWord = readEditorEntry (json (R"({"name": "Vovious", "verb": "", "pitch": 0})"));
    EXPECT_EQ (oneWord.shortName, "Vovious");
    EXPECT_EQ (oneWord.verb, "Tune");
    EXPECT_FALSE (oneWord.pitch);

    const auto full =
        readEditorEntry (json (R"({"id": "x", "name": "Spectra Layers", "short": "SL", "verb": "Clean",
                                                 "multi": true, "warpRegions": true, "pitch": true, "untested": true})"));
    EXPECT_EQ (full.shortName, "SL");
    EXPECT_EQ (full.verb, "Clean");
    EXPECT_TRUE (full.multi && full.warpRegions && full.pitch && full.untested);

    // A plain text in place of the editor object gives the default entry, and the short name is
    // also filled in when the entry is read as part of a view.
    EXPECT_EQ (readEditView (json (R"({"editor": "Melodyne"})")).editor.verb, "Tune");
    EXPECT_EQ (readEditView (json (R"({"editor": {"name": "Re Pitch"}})")).editor.shortName, "Re");
}

TEST (PanelWaveRead, WarpPointsAreKeptOnlyWhenTheyMapTheWholeWaveForward)
{
    struct Case
    {
        const char* warp;
        size_t points;
    };

    // A list must start at [0,0] and end at [1,1], with two numbers from 0 to 1 in each point. The
    // first number may repeat, as 0.5 does in the second case, but not go back, as from 0.6 to 0.5
    // in the third. One bad point empties the whole list instead of being dropped alone.
    const Case cases[] = {
        { "[[0,0],[0.5,0.4],[1,1]]", 3 },
        { "[[0,0],[0.5,0.4],[0.5,0.6],[1,1]]", 4 },
        { "[[0,0],[0.6,0.5],[0.5,0.7],[1,1]]", 0 },
        { "[[0.1,0],[1,1]]", 0 },
        { "[[0,0],[0.9,1]]", 0 },
        { "[[0,0]]", 0 },
        { "[[0,0],[0.5,1.2],[1,1]]", 0 },
        { "[[0,0],[0.5],[1,1]]", 0 },
        { "[[0,0],[0.5,\"a\"],[1,1]]", 0 },
        { "[[0,0],[0.5,0.5,0.5],[1,1]]", 0 },
        { "\"0,0,1,1\"", 0 },
    };

    for (const auto& c : cases)
    {
        const auto wave =
            readPanelWave (jsonOf (juce::String (R"({"file": "a.wav", "warp": )") + c.warp + "}"));
        EXPECT_EQ (wave.warp.size(), c.points) << c.warp;
    }

    juce::StringArray many{ "[0,0]" };

    for (int i = 1; i < 64; ++i)
        many.add ("[" + juce::String (i / 64.0) + "," + juce::String (i / 64.0) + "]");

    many.add ("[1,1]");
    // The list has 1 + 63 + 1 = 65 points, one too many, and is refused as a whole. Cutting it to
    // 64 would lose the end at [1,1].
    EXPECT_TRUE (readPanelWave (jsonOf (R"({"warp": [)" + many.joinIntoString (",") + "]}")).warp.empty());
    // Takes out an inner point, so both ends still hold and the remaining 64 are accepted.
    many.remove (1);
    EXPECT_EQ (readPanelWave (jsonOf (R"({"warp": [)" + many.joinIntoString (",") + "]}")).warp.size(), 64u);
}

TEST (PanelWaveRead, RangeAndColourAreClamped)
{
    // An end before the start is raised to the start, which gives an empty range at 0.6 instead of
    // a reversed one.
    const auto backwards = readPanelWave (json (R"({"from": 0.6, "to": 0.2})"));
    EXPECT_DOUBLE_EQ (backwards.from, 0.6);
    EXPECT_DOUBLE_EQ (backwards.to, 0.6);

    const auto outside = readPanelWave (json (R"({"from": -1, "to": 3})"));
    EXPECT_DOUBLE_EQ (outside.from, 0.0);
    EXPECT_DOUBLE_EQ (outside.to, 1.0);

    // Numbers in quotes are not read here, so the range falls back to the whole wave, 0 to 1.
    const auto texts = readPanelWave (json (R"({"from": "0.5", "to": "0.7"})"));
    EXPECT_DOUBLE_EQ (texts.from, 0.0);
    EXPECT_DOUBLE_EQ (texts.to, 1.0);

    // 0 stands for no colour. A colour that was read has ff as its alpha, so even black differs
    // from it.
    EXPECT_EQ (readPanelWave (json (R"({"file": "a.wav"})")).color, 0u);
    EXPECT_EQ (readPanelWave (json (R"({"color": "nope"})")).color, 0u);
    EXPECT_EQ (readPanelWave (json (R"({"color": "#ff0000"})")).color, 0xffff0000u);

    const auto row = readClipRef (jsonOf (R"({"wave": )" + repeated (R"({"file": "#.wav"})", 70) + "}"));
    // 70 waves go in and 64 stay, the last of them with index 63.
    ASSERT_EQ (row.wave.size(), 64u);
    EXPECT_EQ (row.wave[63].file, "63.wav");
}

TEST (ViewJsonText, OversizedOrDeeplyNestedTextsAreRefusedBeforeParsing)
{
    // Both are reused by the calls below, so each problem text has to be checked right after the
    // call it belongs to.
    juce::var parsed;
    juce::String problem;

    EXPECT_TRUE (parseViewJson (
        R"({"screen": "dubs", "dubs": [{"wave": [{"warp": [[0, 0], [1, 1]]}]}]})", parsed, problem));
    // The warp points in this text lie seven brackets deep, so the nesting limit has to leave room
    // for that.
    EXPECT_EQ (readAlignView (parsed).screen, AlignScreen::dubs);

    // The JUCE parser calls itself for each level, and 100000 of them could use up the stack. The
    // depth is therefore checked on the text before parsing.
    const auto deep = juce::String::repeatedString ("[", 100000) + juce::String::repeatedString ("]", 100000);
    EXPECT_FALSE (parseViewJson (deep, parsed, problem));
    EXPECT_TRUE (problem.contains ("nests deeper"));

    // Brackets inside strings are text, not nesting.
    EXPECT_TRUE (parseViewJson (
        "{\"toast\": \"" + juce::String::repeatedString ("[{", 200) + "\\\"\"}", parsed, problem));

    // 2 << 20 is 2097152 characters. The text is valid JSON and barely nested, so its size alone
    // makes it fail.
    EXPECT_FALSE (parseViewJson (
        "{\"toast\": \"" + juce::String::repeatedString ("x", 2 << 20) + "\"}", parsed, problem));
    EXPECT_TRUE (problem.contains ("larger"));

    // This text is short and flat enough to pass both limits, and it is the parser that refuses
    // it. The three problem texts let a caller tell these cases apart.
    EXPECT_FALSE (parseViewJson ("{\"screen\": ", parsed, problem));
    EXPECT_TRUE (problem.contains ("not JSON"));
}
