/*
 * Checks that the log window returns 5000 lines unchanged, and that closing it leaves its lifetime
 * to the owner's callback.
 */
#include "ui/DiagnosticsWindow.h"

#include <gtest/gtest.h>

TEST (DiagnosticsWindow, ShowsTheEndOfALongText)
{
    orvantide::ui::DiagnosticsWindow window;
    EXPECT_EQ (window.getName(), "Orvantide - Troubleshooting log");

    juce::String text;
    for (int i = 0; i < 5000; ++i)
        text << "\nline " << i;
    window.setLogText (text);
    EXPECT_EQ (window.getLogText(), text);
}

TEST (DiagnosticsWindow, CloseOnlyCallsTheOwnerWhoMayDeleteIt)
{
    auto window = std::make_unique<orvantide::ui::DiagnosticsWindow>();
    int closes = 0;
    window->onClose = [&]
    {
        ++closes;
        // Destroys the window inside its own callback, so closeButtonPressed must not touch
        // members once onClose returns.
        window.reset();
    };
    window->closeButtonPressed();
    EXPECT_EQ (closes, 1);
    EXPECT_EQ (window, nullptr);
}
