#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace orvantide::ui
{
/** The troubleshooting log window: the failure diagnostics in a read-only, scrollable
    monospaced field. Its close button only calls onClose, so that the owner may delete the
    window from within the callback. [message thread] */
class DiagnosticsWindow final : public juce::DocumentWindow
{
public:
    DiagnosticsWindow();
    ~DiagnosticsWindow() override;

    /** Replaces the text and moves the caret to its end, so that the newest lines show. */
    void setLogText (const juce::String& text);
    juce::String getLogText() const;

    std::function<void()> onClose;

    void closeButtonPressed() override;

private:
    struct Content;
    Content* content = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DiagnosticsWindow)
};
} // namespace orvantide::ui
