/*
 * Guards the table of problem texts and the code that turns an entry into a finished message. A
 * code is looked up, the entry's two text parts are joined, the caller's values are filled in, and
 * defaults and neutral words then fill some of what remains. Loops over ProblemCatalog check rules
 * for the whole table, such as unique codes and balanced braces, while other tests pin exact
 * wording. formatMessage and problemCatalogueText are further ways in and must give the same
 * texts. Rewording an entry quoted here means updating its expectation too.
 */
#include "messages/FormatMessage.h"
#include "messages/ProblemCatalogue.h"
#include "messages/ProblemCatalogueLink.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <set>

using namespace orvantide::messages;

namespace
{
// The default text for {support}. It is kept apart because several expectations below end in it or
// embed it.
const std::string support =
    "If it stops again, press Copy support report and send it to support@orvantide.com.";

// With no values given, what shows is the work of the defaults alone. Setting alternative asks for
// the "~alt" wording of the code.
std::string render (std::string_view code, const ProblemValues& values = {}, bool alternative = false)
{
    return renderProblem (code, values, alternative);
}

// Collects names without their braces, each once however often it occurs. Only small letters and
// underscores count as a name, so "{Clip}" or "{clip2}" would not be picked up.
std::set<std::string> placeholdersIn (const std::string& text)
{
    std::set<std::string> names;
    const std::regex pattern (R"(\{([a-z_]+)\})");

    for (std::sregex_iterator it (text.begin(), text.end(), pattern), end; it != end; ++it)
        names.insert ((*it)[1]);

    return names;
}
} // namespace

// Compares addresses, not texts. If two rows had the same code, a lookup could return only one of
// them and the other row would fail here.
TEST (ProblemCatalogue, EveryCodeFindsItsOwnEntry)
{
    for (const auto& entry : ProblemCatalog)
        EXPECT_EQ (findProblemEntry (entry.code), &entry) << entry.code;
}

TEST (ProblemCatalogue, LookupIsExact)
{
    // Case, a trailing blank and a shortened code must all miss. "app-restarted~alt" misses too,
    // because that code has only a plain wording and the lookup doesn't fall back to it.
    for (auto code : { "", "Unexpected", "unexpected ", "app-restarted~alt", "app-restart", "no-such-code" })
        EXPECT_EQ (findProblemEntry (code), nullptr) << code;

    // An unknown code gives empty text, so a caller can tell it from a real message by checking
    // for empty.
    EXPECT_TRUE (render ("no-such-code").empty());
}

TEST (ProblemCatalogue, EntriesAreWellFormed)
{
    // Words of small letters and digits joined by single hyphens, with an optional "~alt" at the
    // end. regex_match tests the whole code, so "a--b" and "-a" fail.
    const std::regex codeShape ("[a-z0-9]+(-[a-z0-9]+)*(~alt)?");
    // These are closed lists: an entry with a new word for changed, a new action or a new
    // placeholder fails until the word is added here.
    const std::set<std::string> changedWords{ "nothing", "some", "unknown" };
    // The empty string is in the list because an entry may offer no action.
    const std::set<std::string> actions{ "",
                                         "open-troubleshooting",
                                         "copy-support-report",
                                         "restart-orvantide",
                                         "revert-stopped",
                                         "open-orvantide" };
    // The names the renderer fills with defaults or neutral words, then those the callers fill.
    const std::set<std::string> knownPlaceholders{ "support",
                                                   "settings",
                                                   "plugin_settings",
                                                   "consolidate_key",
                                                   "press",
                                                   "clip",
                                                   "product",
                                                   "action",
                                                   "editor",
                                                   "k",
                                                   "n",
                                                   "track",
                                                   "reason",
                                                   "m",
                                                   "what",
                                                   "state",
                                                   "other",
                                                   "permission_list",
                                                   "disk",
                                                   "other_clip",
                                                   "other_reason",
                                                   "reasons",
                                                   "row",
                                                   "minutes",
                                                   "needed",
                                                   "free",
                                                   "short" };

    // Gathers the codes seen so far; insert reports false in its second member when a code comes
    // up again.
    std::set<std::string> codes;

    for (const auto& entry : ProblemCatalog)
    {
        const std::string code = entry.code;
        EXPECT_TRUE (std::regex_match (code, codeShape)) << code;
        EXPECT_TRUE (codes.insert (code).second) << "repeated " << code;
        EXPECT_TRUE (changedWords.count (entry.changed)) << code;
        EXPECT_TRUE (actions.count (entry.action)) << code;

        // An alternative can't stand alone. Cutting the four characters of "~alt" gives the plain
        // code, which must have an entry of its own.
        if (code.ends_with ("~alt"))
        {
            EXPECT_NE (findProblemEntry (code.substr (0, code.size() - 4)), nullptr)
                << code << " has no plain wording";
        }

        const std::string whatHappened = entry.whatHappened;
        const std::string whatToDo = entry.whatToDo;
        EXPECT_FALSE (whatHappened.empty()) << code;

        // A text ends a sentence, trails off, opens a list of reasons (":"), or ends in a value.
        for (const auto& part : { whatHappened, whatToDo })
        {
            // Only whatToDo may be empty, since whatHappened was checked just above.
            if (! part.empty())
            {
                // The three escaped bytes are the UTF-8 form of the ellipsis character. A closing
                // brace is allowed because the value filled in there brings its own ending.
                EXPECT_TRUE (part.ends_with (".") || part.ends_with ("?") || part.ends_with (":")
                             || part.ends_with ("\xE2\x80\xA6") || part.ends_with ("}"))
                    << code << ": " << part;
            }
        }

        // The blank checks run on the joined text, so a stray blank at the end of the first part
        // shows up as a double blank at the seam.
        const auto text = joinedProblemText (entry);
        EXPECT_TRUE (juce::CharPointer_UTF8::isValidString (text.c_str(), (int) text.size())) << code;
        EXPECT_EQ (text.find ("  "), std::string::npos) << code;
        EXPECT_EQ (text, juce::String (text).trim().toStdString()) << code;
        // An unclosed brace, as in "{clip is", is not seen by placeholdersIn and would reach the
        // user as it stands, so braces are counted separately.
        EXPECT_EQ (std::count (text.begin(), text.end(), '{'), std::count (text.begin(), text.end(), '}'))
            << code << ": unbalanced braces";

        // Catches misspelt names: "{clips}" would be filled by no default, and a caller passing
        // clip would not reach it.
        for (const auto& name : placeholdersIn (text))
            EXPECT_TRUE (knownPlaceholders.count (name)) << code << " uses {" << name << "}";
    }
}

TEST (ProblemCatalogue, EntriesOtherPartsQuote)
{
    // joinedProblemText returns the wording with nothing filled in, so this expectation is the
    // table's own text.
    const auto* entry = findProblemEntry ("result-not-current-align");
    // A fatal check, because the entry is dereferenced right after it.
    ASSERT_NE (entry, nullptr);
    EXPECT_EQ (
        joinedProblemText (*entry),
        "Live finished a change to the Dub after TELVA had stopped waiting for it, so the Dub may have "
        "changed. "
        "Your audio files are kept. Check the Dub in Live, restart Orvantide, then add the Dub again.");
    // The fields are C strings, so they need a comparison by content; EXPECT_EQ would compare two
    // addresses.
    EXPECT_STREQ (entry->action, "restart-orvantide");

    EXPECT_STREQ (findProblemEntry ("preparing-one")->whatHappened, "Preparing stretched clip\xE2\x80\xA6");
    EXPECT_STREQ (findProblemEntry ("select-hint")->whatHappened, "Click one audio clip in the Arrangement.");
    EXPECT_EQ (render ("done-confirm"),
               "Done? The edits you made since Apply are thrown away. Live keeps what you applied.");
    EXPECT_EQ (render ("script-pick-free"),
               "In Options \xE2\x80\xBA Settings \xE2\x80\xBA Tempo & MIDI, set a free Control Surface to "
               "Orvantide.");
    EXPECT_EQ (
        render ("dub-unchanged", { { "clip", "Dub 2" } }),
        "Dub 2 came back from VocAlign unchanged, so it isn't aligned. Nothing changed in Live. In VocAlign, "
        "press Capture Guide, then Capture Dub, then Match. Then press Apply.");
}

TEST (ProblemCatalogue, RenderingJoinsAndFills)
{
    // The value is passed as "press Edit" with a small letter. It gains its capital because the
    // placeholder follows a full stop and a blank.
    EXPECT_EQ (render ("app-restarted", { { "press", "press Edit" } }),
               "Orvantide restarted just now. Nothing changed. Press Edit again.");

    // An empty what-to-do adds no trailing blank.
    EXPECT_EQ (render ("hold-line", { { "clip", "Vox" } }), "Consolidate didn't finish on Vox.");
    EXPECT_EQ (render ("nothing-to-revert"), "There's no applied edit to revert in these clips.");

    // The same placeholder twice is filled in both places; {product} too.
    EXPECT_EQ (render ("opening-count", { { "k", "3" }, { "n", "8" } }), "3 of 8 clips read.");
    // Here the placeholder follows a comma, so "press Edit" keeps its small letter.
    EXPECT_EQ (render ("consolidate-disk-full", { { "clip", "Vox" }, { "press", "press Edit" } }),
               "There isn't enough free disk space to copy Vox. The clip is back as it was. Free some space, "
               "then press Edit again.");

    // Only clip, product and state are passed; the closing support sentence comes from the
    // defaults.
    EXPECT_EQ (
        render ("unexpected", { { "clip", "Vox" }, { "product", "KIVO" }, { "state", "Check the clip." } }),
        "Something went wrong on Vox, and KIVO can't tell why. Check the clip. Try again. " + support);
}

TEST (ProblemCatalogue, AlternativeWordingIsNeverThePlainOne)
{
    // Asking for an alternative that doesn't exist gives empty text, not the plain wording. A
    // caller that would accept the plain one has to ask for it separately.
    EXPECT_TRUE (render ("consolidate-too-long", {}, true).empty());
    EXPECT_TRUE (render ("app-restarted", {}, true).empty());

    const auto alternative =
        render ("result-not-current-edit", { { "clip", "your clips" }, { "action", "Apply" } }, true);
    // Searching backwards from position 0 can match only at the start, so this pins the opening
    // words and leaves the rest of the sentence free.
    EXPECT_EQ (
        alternative.rfind ("Live finished a change to your clips after KIVO had stopped waiting for them", 0),
        0u)
        << alternative;
}

TEST (ProblemCatalogue, DefaultsAndCallerValues)
{
    EXPECT_EQ (render ("script-install-failed"),
               "The last install didn't reach your User Library. Install Orvantide again to finish. "
                   + support);

    EXPECT_EQ (render ("bridge-not-in-browser-step"),
               "In Options \xE2\x80\xBA Settings \xE2\x80\xBA Plug-Ins, turn on Use VST3 Plug-In System "
               "Folders, then press Rescan. "
               "Then press Check again.");

    // A caller's value replaces the default, since the caller's values come first.
    EXPECT_EQ (render ("consolidate-why",
                       { { "clip", "Vox" }, { "product", "KIVO" }, { "consolidate_key", "Cmd+J" } }),
               "Vox is warped, so KIVO first makes a copy of it at your Set's tempo with Live's Consolidate "
               "(Cmd+J). "
               "Your clip stays as it is.");
    // Without a caller's value the shortcut falls back to Ctrl+J. In the case above, Cmd+J was
    // filled in first, which left no placeholder for the default to find.
    EXPECT_NE (render ("consolidate-why").find ("(Ctrl+J)"), std::string::npos);

    // A value holding {support} is expanded by the default step that follows.
    EXPECT_EQ (render ("action-called-off", { { "action", "Apply {support}" } }),
               "Apply " + support + " was called off. Nothing changed.");

    // A value naming its own placeholder is not filled again.
    EXPECT_EQ (render ("hold-line", { { "clip", "{clip} take" } }),
               "Consolidate didn't finish on {clip} take.");

    // A value for a placeholder the text does not hold changes nothing.
    EXPECT_EQ (render ("app-restarted", { { "clip", "Vox" }, { "press", "press Edit" } }),
               "Orvantide restarted just now. Nothing changed. Press Edit again.");
}

TEST (ProblemCatalogue, NoTextRenderedWithoutValuesShowsPressClipOrProduct)
{
    // Covers the names that have a default or a neutral word. Others, such as {k} or {track}, may
    // still show when no value is passed, so they are not in the inner list.
    for (const auto& entry : ProblemCatalog)
    {
        const auto text = render (entry.code);
        const auto left = placeholdersIn (text);

        for (auto name :
             { "press", "clip", "product", "support", "settings", "plugin_settings", "consolidate_key" })
            EXPECT_EQ (left.count (name), 0u) << entry.code << ": " << text;
    }

    // The neutral words at work: {press} becomes "press the button", with a capital here because
    // it opens a sentence. The next case shows "this clip" and "Orvantide".
    EXPECT_EQ (render ("app-restarted"),
               "Orvantide restarted just now. Nothing changed. Press the button again.");
    EXPECT_EQ (render ("unexpected", { { "state", "Check your clips in Live." } }),
               "Something went wrong on this clip, and Orvantide can't tell why. Check your clips in Live. "
               "Try again. "
                   + support);
    // The neutral clip words also take a capital when they open the text: "on this clip" above,
    // "This clip" here.
    EXPECT_EQ (render ("dub-unchanged").rfind ("This clip came back from VocAlign unchanged", 0), 0u);

    // A caller that fills {clip} itself later keeps it by passing it as its own value.
    EXPECT_EQ (render ("action-busy", { { "action", "Apply" }, { "clip", "{clip}" } }),
               "KIVO is still busy with another step, so Apply didn't start on {clip}. Nothing changed. "
               "Wait until it's done, then press Apply again.");
}

// replacePlaceholder changes the text in place and knows one special name: a press value gets a
// capital at the start of the text or after a full stop and a blank. Other values go in as given,
// so a clip named "vox" stays small even in first place.
TEST (ReplacePlaceholder, PressIsCapitalisedOnlyAtASentenceStart)
{
    struct Case
    {
        std::string text, name, value, expected;
    };

    // Some edges: a full stop with no blank after it does not start a sentence, and an empty value
    // just removes the placeholder. With the value "x{press}", the search goes on behind the
    // inserted text, so "{press}{press}" becomes "X{press}x{press}"; searching from the start
    // again would never end.
    const Case cases[] = {
        { "{press} again.", "press", "press Edit", "Press Edit again." },
        { "Nothing changed. {press} again.", "press", "press Edit", "Nothing changed. Press Edit again." },
        { "Free some space, then {press} again.",
          "press",
          "press Edit",
          "Free some space, then press Edit again." },
        { "Nothing changed.{press}", "press", "press Edit", "Nothing changed.press Edit" },
        { "{clip} is gone.", "clip", "vox", "vox is gone." },
        { "{press} and {press}", "press", "", " and " },
        { "{press}{press}", "press", "x{press}", "X{press}x{press}" },
        { "No placeholder.", "press", "press Edit", "No placeholder." },
        { "{pressed} {press", "press", "x", "{pressed} {press" },
    };

    for (const auto& c : cases)
    {
        // Works on a copy, because the call overwrites its argument and the original is still
        // needed for the failure message.
        auto text = c.text;
        replacePlaceholder (text, c.name, c.value);
        EXPECT_EQ (text, c.expected) << c.text;
    }
}

TEST (FormatMessage, ConvertsBetweenFrameworkStringsAndUtf8)
{
    // The clip name holds characters outside ASCII, so it must go through fromUTF8. Equality at
    // the end shows that they survive the way to UTF-8 and back.
    const auto clip = juce::String::fromUTF8 ("V\xC3\xB6x \xE2\x80\x93 take");
    const auto text = formatMessage ("hold-line", { { "clip", clip } });
    EXPECT_EQ (text, "Consolidate didn't finish on " + clip + ".");

    // A missing alternative and an unknown code both arrive as an empty juce::String, in line with
    // what renderProblem returns.
    EXPECT_EQ (formatMessage ("hold-line", {}, true), juce::String());
    EXPECT_EQ (formatMessage ("no-such-code"), juce::String());
    EXPECT_TRUE (formatMessage ("script-slots-full-pick")
                     .contains (juce::String::fromUTF8 ("Options \xE2\x80\xBA Settings \xE2\x80\xBA Tempo")));
}

TEST (ProblemCatalogueLink, RowTextsFollowTheTable)
{
    const auto rows = orvantide::messages::problemCatalogueRowTexts();
    // Fatal on a mismatch, since the loop uses the row index on the table and would read past its
    // end if there were more rows than entries.
    ASSERT_EQ (rows.size(), problemCatalogSize);

    // Rows must keep the table's order, and their placeholders stay unfilled.
    for (std::size_t i = 0; i < rows.size(); ++i)
        EXPECT_EQ (rows[i], joinedProblemText (ProblemCatalog[i]));

    EXPECT_EQ (orvantide::messages::problemCatalogueText ("hold-line", { { "clip", "Vox" } }),
               "Consolidate didn't finish on Vox.");
}
