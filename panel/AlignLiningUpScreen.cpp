/*
 * Builds the screen shown while Dubs are lined up, applied to their tracks or reverted, with one
 * clip card and one progress bar for each selected Dub. The progress data in the view is wrapped
 * in a JobProgress, which gives a state for a Dub if the built-in engine reports one. The busy
 * line, the tags and the bars are drawn from that state, and fall back to general wording and
 * estimated bar speeds without it. The applying flag also decides whether the user gets a stop
 * button.
 */
#include "panel/AlignPage.h"

#include <algorithm>

namespace orvantide::panel
{
namespace
{
    const juce::String ellipsis = juce::String::charToString ((juce::juce_wchar) 0x2026);

    // The values must match the numbers in the states list of the progress view, because stateOf
    // returns those entries unconverted.
    enum DubState : int
    {
        waiting = 0,
        running = 1,
        aligned = 2,
        leftAsItWas = 3
    };

    /** The built-in engine's job, as far as this screen can show it. */
    struct JobProgress
    {
        bool available = false;
        // Borrowed from the view, so a JobProgress must not outlive it. The methods below use it
        // without a null check.
        const align::AlignProgressView* progress = nullptr;

        // Uses the reported states if there are any, and otherwise works them out from the running
        // index. With a running index of 2, Dubs 0 and 1 are finished, 2 is running and 3 is
        // waiting. An index past the end of the states counts as waiting, and a finished Dub with
        // no changed entry counts as aligned.
        int stateOf (int k) const
        {
            const auto& p = *progress;

            if (! p.states.empty())
                return k < (int) p.states.size() ? p.states[(size_t) k] : waiting;

            if (k == p.runningIndex)
                return running;

            if (k > p.runningIndex)
                return waiting;

            return (k >= (int) p.changed.size() || p.changed[(size_t) k]) ? aligned : leftAsItWas;
        }

        int indexOf (const juce::String& track) const { return progress->dubLabels.indexOf (track); }

        int count() const { return progress->dubLabels.size(); }
    };

    JobProgress jobProgressOf (const AlignView& view, bool applying)
    {
        const auto& p = view.progress;
        JobProgress job;
        job.progress = &p;
        // Needs either a running index or a list of states, and labels to match the rows against.
        // Applying and reverting don't use it, as this progress describes the lining up only.
        job.available = ! applying && view.builtInEngine && (p.runningIndex >= 0 || ! p.states.empty())
                        && ! p.dubLabels.isEmpty();
        return job;
    }

    juce::String busyText (const AlignView& view, const JobProgress& job, bool applying, int selected)
    {
        if (! applying)
        {
            if (job.available)
            {
                int runningCount = 0, runningIndex = -1;

                // The index is used only when exactly one Dub is running. Three Dubs with the
                // states 2, 1 and 0 give "Lining up Dub 2 of 3 to the Guide". A job of one Dub, or
                // one with none running, falls through to the general sentence.
                for (int k = 0; k < job.count(); ++k)
                {
                    if (job.stateOf (k) == running)
                    {
                        ++runningCount;
                        runningIndex = k;
                    }
                }

                if (job.count() >= 2 && runningCount == 1)
                    return "Lining up Dub " + juce::String (runningIndex + 1) + " of "
                           + juce::String (job.count()) + " to the Guide" + ellipsis;

                if (runningCount >= 2)
                    return "Lining up " + juce::String (runningCount) + " Dubs at once" + ellipsis;
            }

            const juce::String lead = view.builtInEngine
                                          ? juce::String ("Lining up ")
                                          : literalMarkup (shortEngineName (view)) + " is lining up ";
            return lead + juce::String (selected) + " " + dubWord (selected) + " to the Guide" + ellipsis;
        }

        if (! view.reverting)
            return "Applying " + juce::String (selected) + " " + dubWord (selected) + " to their tracks"
                   + ellipsis;

        // The number left is used only if it is between 1 and the number selected. With 5
        // selected, 2 left reads as 2, while 0 or 7 reads as 5.
        const auto count = view.appliedLeft > 0 && view.appliedLeft <= selected ? view.appliedLeft : selected;
        return "Reverting " + juce::String (count) + " " + dubWord (count) + ellipsis;
    }

    // A running Dub gets no tag, as its moving bar already shows that.
    void setTag (PageBuilder& builder, Block& card, int state)
    {
        const auto& theme = builder.theme;
        const auto style = [&] (juce::uint32 colour)
        { return textStyle (13.0f, lineHeightFor (13.0f), 0, colour); };

        if (state == aligned)
        {
            card.tagTone = 1;
            card.tagText = panelMarkupParse (style (theme.successText), "Aligned");
        }
        else if (state == leftAsItWas)
        {
            card.tagTone = 2;
            card.tagText = panelMarkupParse (style (theme.secondaryText), "Left as it was");
        }
        else if (state == waiting)
        {
            card.tagTone = 2;
            card.tagText = panelMarkupParse (style (theme.secondaryText), "Waiting");
        }
    }

    double longestDuration (const std::vector<const DubRow*>& dubs)
    {
        double longest = 0.0;

        for (const auto* dub : dubs)
            longest = std::max (longest, durationSeconds (dub->duration));

        return longest;
    }
} // namespace

void buildLiningUpScreen (PageBuilder& builder, Block& root, const AlignView& view, bool applying)
{
    const auto dubs = selectedDubs (view);
    const auto job = jobProgressOf (view, applying);

    root.add (builder.makeStepTracker (alignSteps(), applying ? 2 : 1, false, false));
    root.add (builder.makeBusyLine (busyText (view, job, applying, (int) dubs.size()), true));

    // Stays 0 unless an external engine's result is being applied, and 0 switches off the estimate
    // in the loop below.
    const auto applyLongest = applying && ! view.builtInEngine ? longestDuration (dubs) : 0.0;
    auto card = std::make_unique<Block> (BlockKind::card);

    for (size_t j = 0; j < dubs.size(); ++j)
    {
        const auto& dub = *dubs[j];
        auto row = std::make_unique<Block> (BlockKind::stack);
        row->gap = 6.0f;

        auto clip = builder.makeClipCard (dub.color, literalMarkup (dub.track), {}, {});
        // The position in the engine's job can differ from the row number j, so it is looked up by
        // track name. It is -1 when the job doesn't list the track, and the row then has no tag.
        const int k = job.available ? job.indexOf (dub.track) : -1;
        const int state = k >= 0 ? job.stateOf (k) : -1;

        if (k >= 0)
            setTag (builder, *clip, state);

        row->add (std::move (clip));

        auto bar = std::make_unique<Block> (BlockKind::progressBar);
        bar->barColour = dub.color;
        // Finished Dubs have a full bar and waiting ones an empty bar. The -1 stands for no known
        // fraction, for a Dub that is running or has no reported state.
        bar->fraction = (state == aligned || state == leftAsItWas) ? 1.0 : state == waiting ? 0.0 : -1.0;
        bar->startDelay = (double) j * 0.3;
        bar->timeConstant = applying ? 1.0 : 1.4;

        if (job.available)
        {
            if (view.progress.paceSeconds > 0.0)
                bar->timeConstant = view.progress.paceSeconds / 6.45;

            // Only a bar without a known fraction takes a start time, and the list is read by k,
            // not j. Missing or negative entries are skipped.
            if (bar->fraction < 0.0 && k >= 0 && k < (int) view.dubStartTimes.size()
                && view.dubStartTimes[(size_t) k] >= 0.0)
                bar->phaseStart = view.dubStartTimes[(size_t) k];
        }
        else if (applyLongest > 0.0)
        {
            // The longest Dub sets one pace for the whole card: 80 seconds give 80 times 0.0625
            // plus 3, which is 8, and 8 divided by 6.45 is about 1.24.
            bar->timeConstant = (applyLongest * 0.0625 + 3.0) / 6.45;
        }

        row->add (std::move (bar));
        card->add (std::move (row));
    }

    root.add (std::move (card));

    // Lining up can be stopped, so this branch ends with the buttons. Applying and reverting go on
    // to a text that says why they offer none.
    if (! applying)
    {
        if (view.builtInEngine)
            root.add (builder.makeButton (ButtonStyle::secondary, "Stop aligning", "confirmStop"));
        else
            root.add (builder.makePair (
                builder.makeButton (
                    ButtonStyle::secondary, "Show " + shortEngineName (view), "alignShowEngine"),
                builder.makeButton (ButtonStyle::secondary, "Stop aligning", "confirmStop")));
        return;
    }

    if (auto note = builder.makeNote())
        root.add (std::move (note));

    root.add (builder.makeText (
        juce::String::fromUTF8 (view.reverting
                                    ? "Each Dub track gets its original audio back. This can\xE2\x80\x99t be "
                                      "stopped halfway, so your Set stays in order."
                                    : "Each Dub goes onto its own track. This can\xE2\x80\x99t be stopped "
                                      "halfway, so your Set stays in order."),
        smallStyle (builder.theme),
        false));
}
} // namespace orvantide::panel
