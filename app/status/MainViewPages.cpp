/*
 * Forwards each status-page setter unchanged to the main view given at construction, so that code
 * written against StatusPagesView reaches the real view. Nothing is stored, compared or queued
 * here: a call acts at once, on the caller's thread.
 */
#include "app/status/MainViewPages.h"

namespace orvantide::app
{
MainViewPages::MainViewPages (ui::HelperMainView& mainView)
    : view (mainView)
{
}

void MainViewPages::setOverview (const ui::OverviewModel& model) { view.setOverview (model); }
void MainViewPages::setProblems (const ui::DiagnosticsModel& model) { view.setProblems (model); }
void MainViewPages::setAlignActivity (const ui::ActivityModel& model) { view.setAlignActivity (model); }
void MainViewPages::setEditActivity (const ui::ActivityModel& model) { view.setEditActivity (model); }

void MainViewPages::setEditClipRow (const juce::String& clipName, const juce::String& detail, double seconds)
{
    view.setEditClipRow (clipName, detail, seconds);
}

void MainViewPages::setLiveConnection (int state, const juce::String& text)
{
    view.setLiveConnection (state, text);
}
} // namespace orvantide::app
