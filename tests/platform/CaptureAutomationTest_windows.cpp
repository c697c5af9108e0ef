// The Windows capture automation in windows of this process: the dialog check, the missing
// editor, and VocAlign 7's accessible lookup on its worker thread, which answers "pending" until
// it is done and then its result once. No aligner plug-in exists here, so the lookup is run on
// windows without its controls (wine 8 offers no UI Automation object, so there it answers
// "UI Automation is unavailable"; Windows answers with the missing buttons); the layout rules it
// applies are tested in CaptureAutomationTest.

#include "platform/CaptureAutomation.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

#include <windows.h>

using namespace std::chrono_literals;

namespace
{
const juce::String pendingNote = "VocAlign 7 Capture/role assignment is not verified (accessible Capture "
                                 "lookup is pending); Guide needs manual checking.";

/** A visible top-level window of this process, destroyed with the holder. */
struct TestWindow
{
    explicit TestWindow (const wchar_t* windowClass, int x = 60)
        : handle (CreateWindowExW (0,
                                   windowClass,
                                   L"Aligner",
                                   WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                                   x,
                                   60,
                                   800,
                                   500,
                                   nullptr,
                                   nullptr,
                                   GetModuleHandleW (nullptr),
                                   nullptr))
    {
    }

    ~TestWindow()
    {
        if (handle != nullptr)
            DestroyWindow (handle);
    }

    HWND handle;
};

/** Presses until the lookup stops answering "pending" (the message loop keeps running, since
    the accessibility of a window answers on its own thread), at most 60 s: a lookup takes a
    fraction of a second, but the first COM object of a fresh wine session may wait for wine's
    own services to come up. */
juce::String pressUntilAnswered (orvantide::platform::CaptureAutomation& automation, HWND editor, int lane)
{
    juce::String note;
    const auto limit = juce::Time::getMillisecondCounter() + 60000;

    do
    {
        automation.pressPluginCaptureControl (editor, lane, true, note);

        if (! note.contains ("lookup is pending"))
            break;

        orvtest::runMessageLoopFor (50ms);
    } while (juce::Time::getMillisecondCounter() < limit);

    return note;
}
} // namespace

TEST (CaptureAutomationWindows, AnOpenDialogOrAMissingEditorPressesNothing)
{
    auto automation = orvantide::platform::makeCaptureAutomation();
    TestWindow editor (L"STATIC");
    ASSERT_NE (editor.handle, nullptr);
    juce::String note;

    {
        // The standard dialog class, as the plug-in's File Import dialog has.
        TestWindow dialog (L"#32770", 200);
        ASSERT_NE (dialog.handle, nullptr);
        EXPECT_TRUE (automation->isPluginDialogOpen());
        EXPECT_FALSE (automation->pressPluginCaptureControl (editor.handle, 0, true, note));
        EXPECT_EQ (note, "Blocked Capture: a VocAlign dialog is open.");
        EXPECT_FALSE (automation->pressPluginCaptureControl (editor.handle, 1, false, note));
        EXPECT_EQ (note, "Blocked Capture: a VocAlign dialog is open.");
    }

    EXPECT_FALSE (automation->isPluginDialogOpen());
    ShowWindow (editor.handle, SW_HIDE);

    for (const bool vocAlign7 : { true, false })
    {
        EXPECT_FALSE (automation->pressPluginCaptureControl (editor.handle, 0, vocAlign7, note));
        EXPECT_EQ (note, "No visible VocAlign window; Capture was not pressed.");
        EXPECT_FALSE (automation->pressPluginCaptureControl (nullptr, 0, vocAlign7, note));
        EXPECT_EQ (note, "No visible VocAlign window; Capture was not pressed.");
    }
}

TEST (CaptureAutomationWindows, AVocAlign7LookupWithoutCaptureButtonsAnswersPendingThenItsReasonOnce)
{
    auto automation = orvantide::platform::makeCaptureAutomation();
    TestWindow editor (L"STATIC");
    ASSERT_NE (editor.handle, nullptr);
    juce::String note;

    EXPECT_FALSE (automation->pressPluginCaptureControl (editor.handle, 0, true, note));
    EXPECT_EQ (note, pendingNote) << "the first request only starts the worker";

    const auto answer = pressUntilAnswered (*automation, editor.handle, 0);
    RecordProperty ("answer", answer.toStdString());
    EXPECT_TRUE (answer.startsWith ("VocAlign 7 Capture/role assignment is not verified (")) << answer;
    EXPECT_TRUE (answer.endsWith ("); Guide needs manual checking.")) << answer;
    EXPECT_FALSE (answer.contains ("pending")) << answer;
    EXPECT_FALSE (answer.contains ("could not start")) << answer;

    // Nothing was invoked, so the answer is given once and the next request looks again.
    EXPECT_FALSE (automation->pressPluginCaptureControl (editor.handle, 0, true, note));
    EXPECT_EQ (note, pendingNote);
    EXPECT_EQ (pressUntilAnswered (*automation, editor.handle, 0), answer);
}

TEST (CaptureAutomationWindows, EachLaneAndEditorGetsALookupOfItsOwn)
{
    auto automation = orvantide::platform::makeCaptureAutomation();
    TestWindow editor (L"STATIC");
    TestWindow otherEditor (L"STATIC", 120);
    juce::String note;

    // A request for another lane or another editor replaces the current lookup: each starts
    // pending, and the last one answers with the Dub lane's words.
    automation->pressPluginCaptureControl (editor.handle, 0, true, note);
    EXPECT_EQ (note, pendingNote);
    automation->pressPluginCaptureControl (editor.handle, 2, true, note);
    EXPECT_TRUE (note.contains ("lookup is pending); Dub needs manual checking.")) << note;
    automation->pressPluginCaptureControl (otherEditor.handle, 2, true, note);
    EXPECT_TRUE (note.contains ("lookup is pending); Dub needs manual checking.")) << note;

    const auto answer = pressUntilAnswered (*automation, otherEditor.handle, 2);
    EXPECT_TRUE (answer.endsWith ("); Dub needs manual checking.")) << answer;
    EXPECT_FALSE (answer.contains ("pending")) << answer;

    // The replaced lookups end on their own; nothing waits for them.
    orvtest::runMessageLoopFor (200ms);
}
