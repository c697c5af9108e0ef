/*
 * Holds the page's widgets as direct members and fills them from two inputs: setModel for the
 * problems and states, setStorageSummary for the storage figures. The banners, badges and
 * breakdown rows sit in arrays of fixed size, with counters beside them for how many are in use.
 * What the user asks for leaves through the std::function members, so the page needs no knowledge
 * of who carries it out. The getters hand out references to the live widgets, which stay valid as
 * long as the page does.
 */
#pragma once

#include "ui/BuildSettings.h"
#include "ui/DiagnosticsModel.h"
#include "ui/StorageSummaryModel.h"
#include "ui/widgets/AbletonButton.h"
#include "ui/widgets/Badge.h"
#include "ui/widgets/Banner.h"
#include "ui/widgets/DesktopLink.h"
#include "ui/widgets/Disclosure.h"
#include "ui/widgets/PageScaffold.h"
#include "ui/widgets/PanelFrame.h"
#include "ui/widgets/TextFieldSlot.h"

#include <array>
#include <functional>

namespace orvantide::ui
{
/** The current problems first, each with what to do, then the state of Live and of both
    products, the audio files kept on disk, support, and the technical details. [message thread] */
class DiagnosticsPage final : public PageScaffold
{
public:
    // The banners are members rather than made per problem, so this is also the upper bound for
    // getProblemBanner: valid indexes run from 0 to 5.
    static constexpr int maxProblems = 6;
    static constexpr int maxBreakdownRows = 6;
    static constexpr int maxUnfinishedLines = 4;

    struct BreakdownRow
    {
        juce::Label name, size, detail;
    };

    /** The support text names and links to the support address given. */
    explicit DiagnosticsPage (const LinkAddresses& addresses = LinkAddresses::ofThisBuild());

    // Each of these may be left empty by the owner, so test one before calling it. The number
    // given to onShowPage is a navigation page as HelperMainView::showPage takes it.
    std::function<void()> onCopySupportReport;
    std::function<void (int page)> onShowPage;
    std::function<void()> onRevealEditBridge;
    std::function<void()> onShowAudioFolder;
    std::function<void()> onClearUnfinished;

    void setModel (const DiagnosticsModel& model);
    void setStorageSummary (const StorageSummaryModel& summary);
    void refreshAppearance();

    TextFieldSlot& getTechnicalDetails() { return technicalDetails; }
    // The index is not checked. A negative one turns into a huge size_t in the cast, so callers
    // must stay within 0 and maxProblems - 1.
    Banner& getProblemBanner (int index) { return problemBanners[(size_t) index]; }
    Banner& getNoProblemsBanner() { return noProblems; }
    int getShownProblemCount() const { return shownProblems; }
    /** 0 Ableton Live, 1 Orvantide device, 2 TELVA, 3 KIVO. */
    Badge& getStateBadge (int index) { return stateBadges[(size_t) index]; }
    juce::Label& getStateLabel (int index) { return stateLabels[(size_t) index]; }
    juce::Label& getHeadlineLabel() { return headline; }
    juce::Label& getNoteLabel() { return note; }
    juce::Label& getWarningLabel() { return warning; }
    BreakdownRow& getBreakdownRow (int index) { return breakdown[(size_t) index]; }
    int getShownBreakdownRows() const { return shownBreakdownRows; }
    Disclosure& getBreakdownDisclosure() { return breakdownDisclosure; }
    Disclosure& getDetailsDisclosure() { return detailsDisclosure; }
    AbletonButton& getShowFolderButton() { return showFolder; }
    AbletonButton& getCopyReportButton() { return copyReport; }
    juce::Label& getSupportTextLabel() { return supportText; }
    DesktopLink& getSupportLink() { return supportLink; }
    juce::Label& getConfirmationLabel() { return confirmation; }

    /** The detail line of a clear-unfinished banner: up to four items, then "and n more". */
    static juce::String unfinishedLines (const std::vector<juce::String>& items);

protected:
    int layoutContent (juce::Rectangle<int> area, bool apply) override;

private:
    void runProblem (int index);
    void refillUnfinishedLines();
    void applyBreakdownVisibility();
    // Calls resized() directly because setting unchanged bounds would not trigger it, while new
    // content can need a new layout at the same size.
    void relayout() { resized(); }
    int layoutStorage (int x, int y, int w, bool apply);
    int layoutSupport (int x, int y, int w, bool apply);

    std::array<Banner, maxProblems> problemBanners;
    Banner noProblems;
    int shownProblems = 0;
    juce::Label liveHeading, productsHeading;
    PanelFrame liveFrame, productsFrame;
    std::array<juce::Label, 4> stateLabels;
    std::array<Badge, 4> stateBadges;
    PanelFrame storageFrame, supportFrame;
    juce::Label storageEyebrow, headline, note, warning;
    std::array<BreakdownRow, maxBreakdownRows> breakdown;
    int shownBreakdownRows = 0;
    Disclosure breakdownDisclosure{ "Show breakdown" };
    AbletonButton showFolder{ "Show in Explorer", ButtonVariant::secondary };
    juce::Label supportEyebrow, needHelp, supportText;
    DesktopLink supportLink;
    AbletonButton copyReport{ "Copy support report", ButtonVariant::secondary };
    juce::Label confirmation;
    Disclosure detailsDisclosure{ "Technical details" };
    TextFieldSlot technicalDetails;
    DiagnosticsModel model;
    // Kept as a member so that the list outlasts the call that delivers it and the lines can be
    // filled again later.
    std::vector<juce::String> unfinishedItems;
};
} // namespace orvantide::ui
