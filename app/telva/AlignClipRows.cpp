/*
 * Decides what each clip row of the page shows, from the Live list and the working files.
 * fillAlignClipRow tests one clip in a fixed order (present, file there, confirmed, readable) and
 * the first test that fails decides the row; refreshAlignClipRows applies it to the Guide, the Dub
 * and the further Dubs.
 */
#include "app/telva/AlignClipRows.h"

#include "app/telva/AlignGroupRecords.h"

#include <algorithm>

namespace orvantide::app::alignclips
{
void fillAlignClipRow (ui::ClipRow& row,
                       const juce::String& role,
                       bool present,
                       const bridge::LiveClip& clip,
                       const juce::File& workingFile,
                       records::AudioAnalysisCache& analyses)
{
    if (! present)
    {
        row.clear();
        return;
    }

    if (! workingFile.existsAsFile())
    {
        row.showPending ("Transferring audio from Live");
        return;
    }

    if (! clip.confirmed)
    {
        row.showPending ("Preparing confirmed audio");
        return;
    }

    // The cache is asked only for a confirmed clip whose file exists, so a file still being
    // transferred is not analysed from here.
    auto analysis = analyses.get (workingFile);

    if (! analysis.valid)
    {
        row.showFailure (role + " audio cannot be read. Make the file readable, then press Set " + role
                         + ".");
        return;
    }

    const auto title = clip.name.isNotEmpty() ? clip.name : workingFile.getFileNameWithoutExtension();
    row.setClip (title, clip.track, analysis.durationSeconds);
    // Has to stay last: the analysis is moved away here, and setClip above still reads its
    // duration.
    row.setPeaks (std::move (analysis));
}

void refreshAlignClipRows (ui::ActivityPage& page,
                           const bridge::LiveSession& list,
                           const records::SessionStore& store,
                           records::AudioAnalysisCache& analyses)
{
    fillAlignClipRow (page.getClipRow(),
                      "Guide",
                      list.hasGuide,
                      list.guide,
                      alignfiles::guideFileFor (store, list),
                      analyses);
    fillAlignClipRow (
        page.getDubRow(), "Dub", list.hasDub, list.dub, alignfiles::dubFileFor (store, list), analyses);

    // Extra Dubs beyond the page's number of rows are not shown, and the loop below stays within
    // the row count set here.
    const auto further = std::min ((int) list.extraDubs.size(), ui::ActivityPage::maxFurtherDubs);
    page.setDubRowCount (further);

    // Extra Dubs are numbered from 2, after the main Dub: extraDubs[0] takes the file of Dub 2.
    for (int i = 0; i < further; ++i)
        fillAlignClipRow (page.getFurtherDubRow (i),
                          "Dub",
                          true,
                          list.extraDubs[(size_t) i],
                          alignfiles::alignDubFile (store, list, i + 2),
                          analyses);
}
} // namespace orvantide::app::alignclips
