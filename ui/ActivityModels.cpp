/*
 * Turns a setup snapshot and a session summary into what an activity page shows: a headline, an
 * attention flag, three steps and a notice with its action. Each builder sets the headline and
 * attention first, then calls fillCommonFields, which adds the notice and may take attention back.
 * The headlines are ladders of early returns, so the order of the tests is the order of
 * importance, with setup faults ahead of session progress. The steps look at the session alone, so
 * they don't change when the setup is broken. No state is kept between calls, but sessionReady
 * must already be in the model, as the waiting text is made from it.
 */
#include "ui/ActivityModels.h"

#include "ui/OverviewStatus.h"
#include "ui/RuntimePage.h"

namespace orvantide::ui
{
namespace
{
    // Begins with the full stop that ends a problem text, so alignProblem and editProblem have to
    // come without one of their own.
    const char* const seePlugins = ". See Plug-Ins.";

    juce::String orDefault (const juce::String& text, const char* fallback)
    {
        return text.isNotEmpty() ? text : juce::String (fallback);
    }

    // Holds pointers to string literals only, so the step tables below can be static and are
    // turned into juce::String when a step list is built.
    struct StepText
    {
        const char* label;
        const char* detail;
    };

    // Takes an array of exactly three, so a table of another length won't compile; the callers
    // index steps 0 to 2 without a check. Every step starts as upcoming (state 2), and callers
    // change only those that are further along.
    std::vector<ActivityStepModel> waitingSteps (const StepText (&texts)[3])
    {
        std::vector<ActivityStepModel> steps;
        for (const auto& text : texts)
            steps.push_back ({ text.label, "Waiting", text.detail, 2 });
        return steps;
    }

    // The codes are read by ActivityPage::setModel: 0 is done, 1 is current and any other value is
    // upcoming. Label and detail stay as waitingSteps made them.
    void setStep (ActivityStepModel& step, const juce::String& stateLabel, int state)
    {
        step.stateLabel = stateLabel;
        step.state = state;
    }

    /** The three finished or put-back steps after an Apply or a Revert. */
    void setAfterChange (std::vector<ActivityStepModel>& steps, const char* firstLabel, bool applied)
    {
        setStep (steps[0], firstLabel, 0);
        setStep (steps[1], "Done", 0);
        // After a revert the change is out of the Arrangement again, so the last step goes back to
        // upcoming while the first two stay done.
        if (applied)
            setStep (steps[2], "Applied", 0);
        else
            setStep (steps[2], "Reverted", 2);
    }

    /** The part both builders share: waiting text, steps, notice and its action. */
    void fillCommonFields (ActivityModel& model,
                           const IntegrationSnapshot& s,
                           Product product,
                           std::vector<ActivityStepModel> steps)
    {
        model.waitingText = panelWaitingText (s.deviceConnected, model.sessionReady, product);
        model.steps = std::move (steps);

        const auto notice = productNotice (s, product);
        // These are copied even when no notice is shown: the blank defaults then clear a label,
        // page or Bridge flag left in the model by an earlier build.
        model.noticeShown = notice.noticeShown;
        model.noticeTone = notice.noticeTone;
        model.actionLabel = notice.actionLabel;
        // The tooltip is picked by the label's wording, so a label changed in productNotice has to
        // be checked against productActionTooltip too.
        model.actionTooltip = productActionTooltip (notice.actionLabel, product);
        model.actionPage = notice.actionPage;
        model.actionRevealsBridge = notice.actionRevealsBridge;

        // Notice and attention exclude each other, and the notice wins. This works only because
        // the builders set attention before they call this method.
        if (model.noticeShown)
            model.attention = false;
    }

    // The badge text for the Bridge. A Bridge that is installed but not connected counts as
    // "Missing" only while a clip is being edited; with no edit open it is "Working", since
    // nothing needs the connection yet.
    juce::String editBridgeBadge (const IntegrationSnapshot& s, const EditSessionSummary& session)
    {
        if (! s.bridgeInstalled)
            return "Missing";
        if (session.bridgeReleaseDiffers)
            return "Update needed";
        if (! session.editing || session.bridgeConnected)
            return "Working";
        return "Missing";
    }
} // namespace

// Gives only tone and action, not the message: the page shows the headline in the notice. The
// tones are numbers that ActivityPage casts to Tone.
ProductNotice productNotice (const IntegrationSnapshot& s, Product product)
{
    ProductNotice notice;

    switch (productReadiness (s, product))
    {
        case ProductReadiness::liveNotConnected:
            notice.noticeShown = true;
            notice.noticeTone = 2;
            break;
        case ProductReadiness::needsPlugin:
        case ProductReadiness::pluginProblem:
            notice.noticeShown = true;
            notice.noticeTone = 2;
            notice.actionLabel = "Go to Plug-Ins";
            notice.actionPage = RuntimePage::plugins;
            break;
        case ProductReadiness::needsBridge:
            notice.noticeShown = true;
            notice.noticeTone = 1;
            // The notice shows either way, but the button needs a file to reveal, so without one
            // the label stays empty.
            if (s.bridgeFileFound)
            {
                notice.actionLabel = "Find KIVO Bridge";
                notice.actionRevealsBridge = true;
            }
            break;
        // An unfinished change gets no notice, so the step tracker stays on the page. The
        // session's recoveryUncertain or unfinishedForClip can still raise attention in the
        // builders.
        case ProductReadiness::unfinishedChange:
        case ProductReadiness::ready:
            break;
    }

    return notice;
}

juce::String alignActivityHeadline (const IntegrationSnapshot& s, const AlignSessionSummary& session)
{
    if (! s.deviceConnected)
        return s.liveOpen ? "Add the Orvantide device in Live to use TELVA."
                          : "Open Ableton Live to use TELVA.";
    // Tested before alignSupported so that a known reason wins over the general sentence. With no
    // plug-in name and the problem "it didn't load", the result is "TELVA can't use VocAlign: it
    // didn't load. See Plug-Ins."
    if (s.alignProblem.isNotEmpty())
        return "TELVA can't use " + orDefault (s.alignPluginName, "VocAlign") + ": " + s.alignProblem
               + seePlugins;
    if (! s.alignSupported)
        return "TELVA can't use VocAlign: no supported version is installed. See Plug-Ins.";
    // Comes before the applied and reverted sentences, which would state a result that couldn't be
    // confirmed.
    if (session.recoveryUncertain)
        return "TELVA couldn't confirm the last change. Your audio is safe. Quit and reopen Orvantide, "
               "then check the "
               "Dub in Live.";
    if (session.activityText.isNotEmpty())
        return session.activityText;
    if (session.applied)
        return "The aligned Dubs are in Live. To put the originals back, press Revert to originals on "
               "the TELVA "
               "panel.";
    if (session.reverted)
        return "The original Dubs are back in Live. To align them again, press Align again on the TELVA "
               "panel.";
    // A Dub without a Guide matches neither this test nor the next, so the user is still asked to
    // set the Guide first.
    if (session.guideSet && session.dubAdded)
        return "Ready to align. Press Align on the TELVA panel.";
    if (session.guideSet)
        return "The Guide is set. Select a Dub in Live, then press Add selected clip on the TELVA panel.";
    return "Select your main take in Live, then press Set Guide on the TELVA panel.";
}

juce::String editActivityHeadline (const IntegrationSnapshot& s, const EditSessionSummary& session)
{
    // Two names with different sources: the snapshot's plug-in is used for setup problems and for
    // starting an edit, the session's editor for an edit that already exists. Either may be empty,
    // hence the fallbacks.
    const auto snapshotEditor = orDefault (s.editPluginName, "Melodyne");
    const auto sessionEditor = orDefault (session.editorName, "the editor");

    if (! s.deviceConnected)
        return s.liveOpen ? "Add the Orvantide device in Live to use KIVO."
                          : "Open Ableton Live to use KIVO.";
    if (s.editProblem.isNotEmpty())
        return "KIVO can't use " + snapshotEditor + ": " + s.editProblem + seePlugins;
    if (! s.editSupported)
        return "KIVO can't use Melodyne: no supported version is installed. See Plug-Ins.";
    if (! s.bridgeInstalled)
        return "KIVO needs the KIVO Bridge, a small plug-in that lets you hear your edits in Live. "
               "Install it, then "
               "restart Live.";
    if (session.unfinishedForClip)
        return "A change to this clip didn't finish. Your audio is safe. Check the clip in Live, then "
               "clear it in "
               "Troubleshooting.";
    if (session.applied)
        return "Your edit is in Live. To put the original back, press Revert to originals on the KIVO "
               "panel.";
    if (session.reverted)
        return "The original clip is back in Live. Your edit is still open in " + sessionEditor
               + ": change it as much as you like, then press Apply on the KIVO panel.";
    // Past this line a clip is being edited, so the Bridge tests below needn't check for that.
    if (! session.editing)
        return "Select an audio clip in Live, then press Edit in " + snapshotEditor + " on the KIVO panel.";
    // Must stay ahead of bridgeConnected: a Bridge of another version may be connected, and the
    // user still hears the original audio.
    if (session.bridgeReleaseDiffers)
        return "You're hearing the original audio because this KIVO Bridge and Orvantide are different "
               "versions. "
               "Install the latest Orvantide, then restart Live.";
    // With the clip "Lead" and no editor name this reads "Lead is open in the editor. You hear
    // your edits in Live as you make them."
    if (session.bridgeConnected)
        return orDefault (session.clipName, "The clip") + " is open in " + sessionEditor
               + ". You hear your edits in Live as you make them.";
    return "You're hearing the original audio because this track has no KIVO Bridge. Add the KIVO Bridge "
           "to this "
           "track.";
}

std::vector<ActivityStepModel> alignActivitySteps (const AlignSessionSummary& session)
{
    static const StepText texts[3] = {
        { "Dubs", "Your main take (the Guide) and the Dubs to line up with it, chosen on the TELVA panel." },
        { "Align", "VocAlign lines up the Dubs. Press Align on the TELVA panel." },
        { "Apply", "Puts the aligned Dubs into your Arrangement. Revert brings the originals back." },
    };
    auto steps = waitingSteps (texts);

    // If both flags were set, applied would win, as it does in the headline.
    if (session.applied || session.reverted)
    {
        setAfterChange (steps, "Set", session.applied);
    }
    else if (session.activityText.isNotEmpty())
    {
        setStep (steps[0], "Set", 0);
        // The bytes are an ellipsis in UTF-8. fromUTF8 is needed because juce::String takes a
        // plain char pointer as ASCII.
        setStep (steps[1], juce::String::fromUTF8 ("Aligning\xe2\x80\xa6"), 1);
    }
    else if (session.guideSet && session.dubAdded)
    {
        setStep (steps[0], "Set", 0);
        setStep (steps[1], "Next step", 1);
    }
    else
    {
        // The first step covers Guide and Dubs together, so it stays current with only the Guide
        // set; just its label changes, from "Next step" to "Guide set".
        setStep (steps[0], session.guideSet ? "Guide set" : "Next step", 1);
    }

    return steps;
}

std::vector<ActivityStepModel> editActivitySteps (const EditSessionSummary& session)
{
    static const StepText texts[3] = {
        { "Choose", "The clips you chose on the KIVO panel." },
        { "Edit", "Make changes in your editor. You hear them in Live as you go." },
        { "Apply", "Puts your edit into the Arrangement. Revert brings the original back." },
    };
    auto steps = waitingSteps (texts);

    if (session.applied || session.reverted)
    {
        setAfterChange (steps, "Chosen", session.applied);
    }
    else if (session.editing)
    {
        setStep (steps[0], "Chosen", 0);
        setStep (steps[1], "Editing", 1);
    }
    else
    {
        setStep (steps[0], "Next step", 1);
    }

    return steps;
}

void buildAlignActivityModel (ActivityModel& model,
                              const IntegrationSnapshot& s,
                              const AlignSessionSummary& session)
{
    model.headline = alignActivityHeadline (s, session);
    // Repeats the conditions of the first four headline sentences, the ones that report trouble. A
    // new one added there has to be added here, or it would appear as ordinary progress.
    model.attention =
        ! s.deviceConnected || s.alignProblem.isNotEmpty() || ! s.alignSupported || session.recoveryUncertain;
    fillCommonFields (model, s, Product::align, alignActivitySteps (session));
}

void buildEditActivityModel (ActivityModel& model,
                             const IntegrationSnapshot& s,
                             const EditSessionSummary& session)
{
    model.headline = editActivityHeadline (s, session);
    // True exactly when the headline ends in one of its two "hearing the original audio" sentences
    // for an open edit. With editing and bridgeConnected true and no release difference it is
    // false, and the page stays calm.
    const auto hearingOriginal = session.editing && ! session.applied && ! session.reverted
                                 && (session.bridgeReleaseDiffers || ! session.bridgeConnected);
    model.attention = ! s.deviceConnected || s.editProblem.isNotEmpty() || ! s.editSupported
                      || ! s.bridgeInstalled || session.unfinishedForClip || hearingOriginal;
    fillCommonFields (model, s, Product::edit, editActivitySteps (session));

    model.bridgeState = editBridgeBadge (s, session);
    // Compares with the text editBridgeBadge returns, so rewording "Working" there alone would
    // give a working Bridge tone 1.
    model.bridgeTone = model.bridgeState == "Working" ? 0 : 1;
}
} // namespace orvantide::ui
