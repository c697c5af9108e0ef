#pragma once

#include "ui/DiagnosticsModel.h"
#include "ui/StorageSummaryModel.h"
#include "ui/TextStackPage.h"
#include "ui/widgets/TextFieldSlot.h"

#include <functional>

namespace ui
{
/** The current problems first, each with what to do, then the state of Live and of both
    products, the audio files kept on disk, support, and the technical details. [message thread] */
class DiagnosticsPage final : public TextStackPage
{
public:
    DiagnosticsPage();

    std::function<void()> onCopySupportReport;
    std::function<void (int page)> onShowPage;
    std::function<void()> onRevealEditBridge;
    std::function<void()> onShowAudioFolder;
    std::function<void()> onClearUnfinished;

    void setModel (const DiagnosticsModel& model);
    void setStorageSummary (const StorageSummaryModel& summary);
    TextFieldSlot& getTechnicalDetails() { return technicalDetails; }

private:
    void rebuild();
    void runProblem (const ProblemEntryModel& problem);

    DiagnosticsModel model;
    StorageSummaryModel storage;
    bool reportCopied = false;
    TextFieldSlot technicalDetails;
};
} // namespace ui
