#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace orvantide::ui
{
/** Holds a text editor that can be dropped and made again without losing what was typed
    (a page drops its editors while hidden). [message thread] */
class TextFieldSlot : public juce::Component
{
public:
    TextFieldSlot();
    ~TextFieldSlot() override;

    void setText (const juce::String& text);
    /** The editor's text when there is one, else the kept text. */
    juce::String getText() const;
    void clear();

    /** false keeps the text and deletes the editor; true makes one when there is none. */
    void setEditorShown (bool shown);
    /** Hands the current editor to onEditorCreated again, so that its owner can restyle it. */
    void reconfigure();

    juce::TextEditor* getEditor() const { return editor.get(); }

    /** Called with each new editor before it is shown; empty until set. */
    std::function<void (juce::TextEditor&)> onEditorCreated;

    void resized() override;

private:
    void makeEditor();

    std::unique_ptr<juce::TextEditor> editor;
    juce::String text;
};
} // namespace orvantide::ui
