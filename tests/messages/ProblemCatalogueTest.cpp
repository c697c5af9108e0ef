#include "messages/FormatMessage.h"
#include "messages/ProblemCatalogue.h"
#include "messages/ProblemCatalogueLink.h"

#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <set>

namespace
{
    /** Every code, in the catalogue's order, as other parts of the program name them. */
    const char* const expectedCodes[] = {
        "unexpected", "unexpected-no-clip", "consolidate-file-unreadable", "consolidate-file-unreadable~alt",
        "consolidate-file-unreadable-win", "consolidate-file-unreadable-win~alt", "consolidate-no-finish",
        "consolidate-no-finish-unknown", "consolidate-too-long", "consolidate-cancelled", "consolidate-warp-changed",
        "consolidate-disk-full", "consolidate-disk-full~alt", "consolidate-folder", "consolidate-folder~alt",
        "consolidate-needs-english", "consolidate-copy-failed", "consolidate-copy-failed~alt", "consolidate-level",
        "consolidate-level~alt", "consolidate-copy-check", "consolidate-undo-not-last", "consolidate-undo-failed",
        "consolidate-undo-wrong", "consolidate-maybe-ran", "consolidate-note-unsaved", "edit-menu-unreadable",
        "time-signature", "other-clip-selected", "range-selected", "preparing-one", "consolidate-waiting",
        "consolidate-why", "consolidate-why-in-use", "warped-needs-prepare", "warped-needs-prepare-why",
        "warped-needs-prepare-stretch", "warped-needs-prepare-fast", "warped-needs-prepare-repitch",
        "warped-needs-prepare-align", "edit-left-out", "edit-left-out-two", "edit-left-out-several", "lock-this-clip",
        "lock-other-clip", "hold-line", "bridge-not-listed-note", "script-pick-lead", "script-pick-slot",
        "script-pick-ports", "script-pick-free", "script-slots-full-pick", "script-slots-full-pick-ports",
        "script-check-again", "script-slots-full-overview", "bridge-not-in-browser", "bridge-not-in-browser-step",
        "bridge-live-busy", "bridge-browser-slow", "bridge-unseen", "bridge-getting-ready", "editor-on-track",
        "opening-count", "opening-slow", "opening-stuck", "cap-clips", "cap-minutes", "cap-tracks", "cap-adding",
        "select-hint", "select-none", "select-several", "select-take-lane", "no-edit-open", "device-not-started",
        "device-starting", "app-missing", "app-wont-start", "app-no-connection", "app-restarted", "edit-no-editor",
        "edit-editors-searching", "permission", "permission-setup", "script-install-failed", "editor-not-found",
        "editor-wont-load", "editor-cant-open", "editor-no-window", "editor-window-slow", "action-already-ran",
        "action-busy", "action-not-started", "action-busy-first-step", "action-slow-second-step",
        "apply-audio-failed", "apply-audio-unusable", "action-disk-full", "apply-disk-room", "action-folder",
        "action-cant-read", "apply-source-missing", "revert-original-missing", "action-stopped",
        "action-didnt-finish", "action-live-no-confirm", "action-live-no-confirm-restart",
        "action-live-still-confirming", "action-late-answer", "warp-came-back-off", "markers-moved",
        "markers-moved-note", "markers-moved-note~alt", "clip-changed", "clip-changed-revert", "clip-unreadable",
        "clip-gone", "live-threw-before", "live-threw-after", "after-delete-recovered", "after-delete-unknown",
        "no-answer-before", "no-answer-before~alt", "no-answer-before-several", "no-answer-after",
        "no-answer-after~alt", "no-answer-dub", "no-answer-ping", "lost-clip-apply", "lost-clip-where",
        "track-frozen", "clip-ambiguous", "apply-on-take-lane", "clip-replaced", "clip-moved", "length-unreadable",
        "length-differs", "runs-into-next", "clips-around-unreadable", "after-load-unreadable",
        "changed-while-loading", "no-session-slot", "clip-longer-than-file", "open-clip-longer-than-file",
        "markers-refused", "held-clip", "copy-unreadable", "clip-read-failed", "new-clip-unconfirmed",
        "editing-stopped-early", "editing-stopped-early~alt", "answer-unreadable-edit", "answer-unreadable-edit~alt",
        "answer-unreadable-align", "nothing-to-revert", "revert-apply-lost", "apply-stopped-some",
        "apply-stopped-none", "apply-stopped-unsaved", "apply-stopped-gone", "apply-stopped-other",
        "apply-stopped-other~alt", "apply-unconfirmed-new", "apply-unconfirmed-original", "apply-stopped-reverted",
        "tempo-reading", "tempo-check-lost", "apply-deadline", "done-confirm", "live-closed", "action-called-off",
        "apply-landed-after-call-off", "apply-no-changes", "patch-track-name", "revert-landed-after-call-off",
        "result-not-current-edit", "result-not-current-edit~alt", "result-not-current-align",
        "align-revert-nothing-left", "revert-some-skipped", "revert-some-skipped-one", "revert-some-skipped-one~alt",
        "revert-skipped-all", "revert-skipped-all~alt", "revert-skipped-only", "revert-skipped-only~alt",
        "revert-some-skipped-mixed", "revert-parts-went-back", "revert-skipped-loops", "revert-skipped-loops~alt",
        "revert-skipped-frozen", "revert-skipped-frozen~alt", "revert-skipped-outside", "revert-skipped-outside~alt",
        "revert-skipped-length", "revert-skipped-length~alt", "revert-skipped-tempo", "revert-skipped-tempo~alt",
        "revert-skipped-replaced", "revert-skipped-replaced~alt", "revert-left-out", "revert-left-out~alt",
        "revert-left-out-several", "revert-nothing-open", "revert-skipped-fit", "revert-skipped-fit~alt",
        "revert-clip-deleted", "bridges-on-selection-moved", "bridges-on-selection-moved~alt",
        "bridges-on-selection-moved-track", "bridges-on-selection-moved-track~alt", "bridge-off-while-editing",
        "bridge-off-while-editing-track", "bridge-back", "bridge-other-version", "bridge-other-version-track",
        "bridge-silent", "editor-pick-refused", "editor-pick-editing", "editor-pick-held", "editor-pick-working",
        "editor-pick-applying", "device-other-copy", "editing-stopped-restart", "editing-out-of-touch",
        "editing-out-of-touch~alt", "editing-picked-up", "editing-picked-up~alt", "editing-ended-lost",
        "editing-ended-lost~alt", "dub-back-to-start", "dub-back-settings-lost", "dub-left-as-it-was",
        "dub-revert-left-as-it-was", "dub-was-missing", "dub-revert-unconfirmed", "dub-revert-settings-lost",
        "dub-action-unconfirmed", "find-dubs-none", "find-dubs-none-free", "find-dubs-all-added", "find-dubs-limit",
        "find-dubs-none-ticked", "align-stop-confirm", "align-set-guide-confirm", "align-stopped-no-ask",
        "align-new-guide-no-ask", "capture-failed", "dub-unchanged", "capture-front", "capture-warming-up",
        "dubs-cropped",
    };

    const std::string support = "If it stops again, press Copy support report and send it to support@orvantide.com.";

    std::string render (std::string_view code, const ProblemValues& values = {}, bool alternative = false)
    {
        return renderProblem (code, values, alternative);
    }

    std::set<std::string> placeholdersIn (const std::string& text)
    {
        std::set<std::string> names;
        const std::regex pattern (R"(\{([a-z_]+)\})");

        for (std::sregex_iterator it (text.begin(), text.end(), pattern), end; it != end; ++it)
            names.insert ((*it)[1]);

        return names;
    }
}

TEST (ProblemCatalogue, EveryCodeResolvesToItsEntryInOrder)
{
    ASSERT_EQ (std::size (expectedCodes), problemCatalogSize);

    for (std::size_t i = 0; i < problemCatalogSize; ++i)
    {
        const auto* entry = findProblemEntry (expectedCodes[i]);
        ASSERT_NE (entry, nullptr) << expectedCodes[i];
        EXPECT_EQ (entry, &ProblemCatalog[i]) << expectedCodes[i];
        EXPECT_STREQ (entry->code, expectedCodes[i]);
    }
}

TEST (ProblemCatalogue, LookupIsExact)
{
    for (auto code : { "", "Unexpected", "unexpected ", "app-restarted~alt", "app-restart", "no-such-code" })
        EXPECT_EQ (findProblemEntry (code), nullptr) << code;

    EXPECT_TRUE (render ("no-such-code").empty());
}

TEST (ProblemCatalogue, EntriesAreWellFormed)
{
    const std::regex codeShape ("[a-z0-9]+(-[a-z0-9]+)*(~alt)?");
    const std::set<std::string> changedWords { "nothing", "some", "unknown" };
    const std::set<std::string> actions { "", "open-troubleshooting", "copy-support-report", "restart-orvantide",
                                          "revert-stopped", "open-orvantide" };
    const std::set<std::string> knownPlaceholders {
        "clip", "action", "press", "editor", "product", "support", "k", "n", "track", "consolidate_key", "settings",
        "reason", "m", "what", "plugin_settings", "state", "other", "permission_list", "disk", "other_clip",
        "other_reason", "reasons", "row", "minutes", "needed", "free", "short"
    };

    std::map<std::string, int> changedCounts, actionCounts;
    std::set<std::string> codes;
    int alternatives = 0;

    for (const auto& entry : ProblemCatalog)
    {
        const std::string code = entry.code;
        EXPECT_TRUE (std::regex_match (code, codeShape)) << code;
        EXPECT_TRUE (codes.insert (code).second) << "repeated " << code;
        EXPECT_TRUE (changedWords.count (entry.changed)) << code;
        EXPECT_TRUE (actions.count (entry.action)) << code;
        ++changedCounts[entry.changed];
        ++actionCounts[entry.action];

        if (code.ends_with ("~alt"))
        {
            ++alternatives;
            EXPECT_NE (findProblemEntry (code.substr (0, code.size() - 4)), nullptr) << code;
        }

        const auto text = joinedProblemText (entry);
        EXPECT_FALSE (std::string (entry.whatHappened).empty()) << code;
        EXPECT_TRUE (juce::CharPointer_UTF8::isValidString (text.c_str(), (int) text.size())) << code;
        EXPECT_EQ (text.find ("  "), std::string::npos) << code;
        EXPECT_EQ (text, juce::String (text).trim().toStdString()) << code;

        for (const auto& name : placeholdersIn (text))
            EXPECT_TRUE (knownPlaceholders.count (name)) << code << " uses {" << name << "}";
    }

    EXPECT_EQ (alternatives, 29);
    EXPECT_EQ (changedCounts, (std::map<std::string, int> { { "nothing", 149 }, { "some", 56 }, { "unknown", 47 } }));
    EXPECT_EQ (actionCounts,
               (std::map<std::string, int> { { "", 189 }, { "open-troubleshooting", 26 }, { "copy-support-report", 20 },
                                             { "restart-orvantide", 13 }, { "revert-stopped", 3 }, { "open-orvantide", 1 } }));
}

TEST (ProblemCatalogue, EntriesOtherPartsQuote)
{
    const auto* entry = findProblemEntry ("result-not-current-align");
    ASSERT_NE (entry, nullptr);
    EXPECT_EQ (joinedProblemText (*entry),
               "Live finished a change to the Dub after TELVA had stopped waiting for it, so the Dub may have changed. "
               "Your audio files are kept. Check the Dub in Live, restart Orvantide, then add the Dub again.");
    EXPECT_STREQ (entry->action, "restart-orvantide");

    EXPECT_STREQ (findProblemEntry ("preparing-one")->whatHappened, "Preparing stretched clip\xE2\x80\xA6");
    EXPECT_STREQ (findProblemEntry ("select-hint")->whatHappened, "Click one audio clip in the Arrangement.");
    EXPECT_EQ (render ("done-confirm"), "Done? The edits you made since Apply are thrown away. Live keeps what you applied.");
    EXPECT_EQ (render ("script-pick-free"), "In Options \xE2\x80\xBA Settings \xE2\x80\xBA Tempo & MIDI, set a free Control Surface to Orvantide.");
    EXPECT_EQ (render ("dub-unchanged", { { "clip", "Dub 2" } }),
               "Dub 2 came back from VocAlign unchanged, so it isn't aligned. Nothing changed in Live. In VocAlign, "
               "press Capture Guide, then Capture Dub, then Match. Then press Apply.");
}

TEST (ProblemCatalogue, RenderingJoinsAndFills)
{
    EXPECT_EQ (render ("app-restarted", { { "press", "press Edit" } }),
               "Orvantide restarted just now. Nothing changed. Press Edit again.");

    // An empty what-to-do adds no trailing blank.
    EXPECT_EQ (render ("hold-line", { { "clip", "Vox" } }), "Consolidate didn't finish on Vox.");
    EXPECT_EQ (render ("nothing-to-revert"), "There's no applied edit to revert in these clips.");

    // The same placeholder twice is filled in both places; {product} too.
    EXPECT_EQ (render ("opening-count", { { "k", "3" }, { "n", "8" } }), "3 of 8 clips read.");
    EXPECT_EQ (render ("consolidate-disk-full", { { "clip", "Vox" }, { "press", "press Edit" } }),
               "There isn't enough free disk space to copy Vox. The clip is back as it was. Free some space, then press Edit again.");

    EXPECT_EQ (render ("unexpected", { { "clip", "Vox" }, { "product", "KIVO" }, { "state", "Check the clip." } }),
               "Something went wrong on Vox, and KIVO can't tell why. Check the clip. Try again. " + support);
}

TEST (ProblemCatalogue, AlternativeWordingIsNeverThePlainOne)
{
    EXPECT_TRUE (render ("consolidate-too-long", {}, true).empty());
    EXPECT_TRUE (render ("app-restarted", {}, true).empty());

    const auto alternative = render ("result-not-current-edit", { { "clip", "your clips" }, { "action", "Apply" } }, true);
    EXPECT_EQ (alternative.rfind ("Live finished a change to your clips after KIVO had stopped waiting for them", 0), 0u) << alternative;
}

TEST (ProblemCatalogue, DefaultsAndCallerValues)
{
    EXPECT_EQ (render ("script-install-failed"),
               "The last install didn't reach your User Library. Install Orvantide again to finish. " + support);

    EXPECT_EQ (render ("bridge-not-in-browser-step"),
               "In Options \xE2\x80\xBA Settings \xE2\x80\xBA Plug-Ins, turn on Use VST3 Plug-In System Folders, then press Rescan. "
               "Then press Check again.");

    // A caller's value replaces the default, since the caller's values come first.
    EXPECT_EQ (render ("consolidate-why", { { "clip", "Vox" }, { "product", "KIVO" }, { "consolidate_key", "Cmd+J" } }),
               "Vox is warped, so KIVO first makes a copy of it at your Set's tempo with Live's Consolidate (Cmd+J). "
               "Your clip stays as it is.");
    EXPECT_NE (render ("consolidate-why").find ("(Ctrl+J)"), std::string::npos);

    // A value holding {support} is expanded by the default step that follows.
    EXPECT_EQ (render ("action-called-off", { { "action", "Apply {support}" } }), "Apply " + support + " was called off. Nothing changed.");

    // A value naming its own placeholder is not filled again.
    EXPECT_EQ (render ("hold-line", { { "clip", "{clip} take" } }), "Consolidate didn't finish on {clip} take.");

    // A value for a placeholder the text does not hold changes nothing.
    EXPECT_EQ (render ("app-restarted", { { "clip", "Vox" }, { "press", "press Edit" } }),
               "Orvantide restarted just now. Nothing changed. Press Edit again.");
}

TEST (ProblemCatalogue, NoTextRenderedWithoutValuesShowsPressClipOrProduct)
{
    for (const auto& entry : ProblemCatalog)
    {
        const auto text = render (entry.code);
        const auto left = placeholdersIn (text);

        for (auto name : { "press", "clip", "product", "support", "settings", "plugin_settings", "consolidate_key" })
            EXPECT_EQ (left.count (name), 0u) << entry.code << ": " << text;
    }

    EXPECT_EQ (render ("app-restarted"), "Orvantide restarted just now. Nothing changed. Press the button again.");
    EXPECT_EQ (render ("unexpected", { { "state", "Check your clips in Live." } }),
               "Something went wrong on this clip, and Orvantide can't tell why. Check your clips in Live. Try again. " + support);
    EXPECT_EQ (render ("dub-unchanged").rfind ("This clip came back from VocAlign unchanged", 0), 0u);

    // A caller that fills {clip} itself later keeps it by passing it as its own value.
    EXPECT_EQ (render ("action-busy", { { "action", "Apply" }, { "clip", "{clip}" } }),
               "KIVO is still busy with another step, so Apply didn't start on {clip}. Nothing changed. "
               "Wait until it's done, then press Apply again.");
}

TEST (ReplacePlaceholder, PressIsCapitalisedOnlyAtASentenceStart)
{
    struct Case
    {
        std::string text, name, value, expected;
    };

    const Case cases[] = {
        { "{press} again.", "press", "press Edit", "Press Edit again." },
        { "Nothing changed. {press} again.", "press", "press Edit", "Nothing changed. Press Edit again." },
        { "Free some space, then {press} again.", "press", "press Edit", "Free some space, then press Edit again." },
        { "Nothing changed.{press}", "press", "press Edit", "Nothing changed.press Edit" },
        { "{clip} is gone.", "clip", "vox", "vox is gone." },
        { "{press} and {press}", "press", "", " and " },
        { "{press}{press}", "press", "x{press}", "X{press}x{press}" },
        { "No placeholder.", "press", "press Edit", "No placeholder." },
        { "{pressed} {press", "press", "x", "{pressed} {press" },
    };

    for (const auto& c : cases)
    {
        auto text = c.text;
        replacePlaceholder (text, c.name, c.value);
        EXPECT_EQ (text, c.expected) << c.text;
    }
}

TEST (FormatMessage, ConvertsBetweenFrameworkStringsAndUtf8)
{
    const auto clip = juce::String::fromUTF8 ("V\xC3\xB6x \xE2\x80\x93 take");
    const auto text = formatMessage ("hold-line", { { "clip", clip } });
    EXPECT_EQ (text, "Consolidate didn't finish on " + clip + ".");

    EXPECT_EQ (formatMessage ("hold-line", {}, true), juce::String());
    EXPECT_EQ (formatMessage ("no-such-code"), juce::String());
    EXPECT_TRUE (formatMessage ("script-slots-full-pick").contains (juce::String::fromUTF8 ("Options \xE2\x80\xBA Settings \xE2\x80\xBA Tempo")));
}

TEST (ProblemCatalogueLink, RowTextsFollowTheTable)
{
    const auto rows = orvantide::messages::problemCatalogueRowTexts();
    ASSERT_EQ (rows.size(), problemCatalogSize);

    for (std::size_t i = 0; i < rows.size(); ++i)
        EXPECT_EQ (rows[i], joinedProblemText (ProblemCatalog[i]));

    EXPECT_EQ (orvantide::messages::problemCatalogueText ("hold-line", { { "clip", "Vox" } }), "Consolidate didn't finish on Vox.");
}
