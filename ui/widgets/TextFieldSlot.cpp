/*
 * Keeps typed text across the deletion and re-creation of its editor. While an editor exists, it
 * holds the current text, and typing does not update the kept copy. Hiding copies the text back
 * before the editor goes, and makeEditor() puts it into the next one.
 */
#include "ui/widgets/TextFieldSlot.h"

namespace orvantide::ui
{
TextFieldSlot::TextFieldSlot() { makeEditor(); }

TextFieldSlot::~TextFieldSlot() = default;

void TextFieldSlot::makeEditor()
{
    editor = std::make_unique<juce::TextEditor> (juce::String(), (juce::juce_wchar) 0);
    // Runs before setText() because a font set on a TextEditor applies only to text added later.
    if (onEditorCreated)
        onEditorCreated (*editor);
    editor->setText (text, juce::dontSendNotification);
    addAndMakeVisible (*editor);
    editor->setBounds (getLocalBounds());
}

void TextFieldSlot::setText (const juce::String& newText)
{
    text = newText;
    if (editor != nullptr)
        editor->setText (text, juce::dontSendNotification);
}

juce::String TextFieldSlot::getText() const { return editor != nullptr ? editor->getText() : text; }

void TextFieldSlot::clear()
{
    text.clear();
    if (editor != nullptr)
        editor->clear();
}

void TextFieldSlot::setEditorShown (bool shown)
{
    if (! shown)
    {
        if (editor != nullptr)
        {
            text = editor->getText();
            editor.reset();
        }
        return;
    }

    if (editor == nullptr)
        makeEditor();
}

// The constructor makes its editor before onEditorCreated can be set, so this lets that first
// editor reach the callback.
void TextFieldSlot::reconfigure()
{
    if (editor != nullptr && onEditorCreated)
        onEditorCreated (*editor);
}

void TextFieldSlot::resized()
{
    if (editor != nullptr)
        editor->setBounds (getLocalBounds());
}
} // namespace orvantide::ui
