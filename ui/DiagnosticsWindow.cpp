/*
 * Shows a log in a native-framed window whose content is a single read-only text editor. The
 * window owns that content and keeps a plain pointer to it, through which setLogText and
 * getLogText reach the editor.
 */
#include "ui/DiagnosticsWindow.h"

#include "ui/look/Palette.h"
#include "ui/look/AbletonLookAndFeel.h"
#include "ui/look/UiFonts.h"

namespace orvantide::ui
{
struct DiagnosticsWindow::Content final : public juce::Component
{
    Content()
    {
        logEditor.setMultiLine (true, true);
        logEditor.setReadOnly (true);
        logEditor.setCaretVisible (false);
        logEditor.setScrollbarsShown (true);
        logEditor.setFont (uiMonoFont());
        logEditor.setColour (juce::TextEditor::backgroundColourId, paletteOf (*this).windowBackground);
        logEditor.setColour (juce::TextEditor::textColourId, paletteOf (*this).textSecondary);
        logEditor.setColour (juce::TextEditor::outlineColourId, paletteOf (*this).border);
        addAndMakeVisible (logEditor);
        setSize (620, 460);
    }

    void resized() override { logEditor.setBounds (getLocalBounds().reduced (8)); }

    juce::TextEditor logEditor;
};

DiagnosticsWindow::DiagnosticsWindow()
    : juce::DocumentWindow ("Orvantide - Troubleshooting log",
                            paletteOf (juce::LookAndFeel::getDefaultLookAndFeel()).windowBackground,
                            juce::DocumentWindow::closeButton)
{
    setUsingNativeTitleBar (true);
    content = new Content();
    // Hands ownership to the window, which deletes the content itself, so the pointer must not be
    // deleted elsewhere. The true makes the window fit the content's 620 by 460, which has to
    // happen before the centring below reads the size.
    setContentOwned (content, true);
    setResizable (true, false);
    centreWithSize (getWidth(), getHeight());
}

DiagnosticsWindow::~DiagnosticsWindow() = default;

void DiagnosticsWindow::setLogText (const juce::String& text)
{
    content->logEditor.setText (text, false);
    content->logEditor.moveCaretToEnd();
}

juce::String DiagnosticsWindow::getLogText() const { return content->logEditor.getText(); }

void DiagnosticsWindow::closeButtonPressed()
{
    // Keep this call last: after it the window may be gone, so no member may be touched.
    if (onClose)
        onClose();
}
} // namespace orvantide::ui
