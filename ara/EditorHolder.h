#pragma once

#include "ara/EditorBar.h"
#include "ara/EditorWindowPositions.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace orvantide::ara
{
class EditorWindowOwner;

/** The content of the KIVO editor window: the transport and Apply bar across the top and the
    plug-in's editor below it. It grows the window to fit an editor that resizes itself, and
    once the editor's size has settled tells the owner so (the editor view is then told its
    selection again). [message thread] */
class EditorHolder final : public juce::Component, private juce::Timer
{
public:
    EditorHolder (EditorWindowOwner& owner,
                  std::unique_ptr<juce::AudioProcessorEditor> editor,
                  const juce::File& positionsFile,
                  const juce::String& pluginName);
    ~EditorHolder() override;

    /** Puts the enclosing window where the user last had it, when that place lies wholly on a
        display; otherwise centres it. */
    void applySavedPosition();

    void updateBar();
    EditorBar& bar() { return *editorBar; }
    juce::AudioProcessorEditor* editor() const { return pluginEditor.get(); }

    void paint (juce::Graphics&) override;
    void resized() override;
    void childBoundsChanged (juce::Component* child) override;

    static constexpr int barHeight = 44;
    static constexpr int minimumEditorWidth = 640;
    static constexpr int minimumEditorHeight = 400;
    static constexpr std::uint32_t settleDelayMs = 300;
    static constexpr std::uint32_t replaceWindowMs = 3000;
    static constexpr std::uint32_t applyShownMs = 4000;

private:
    void timerCallback() override;
    void layOut();
    void wireBar();

    EditorWindowOwner& owner;
    std::unique_ptr<juce::AudioProcessorEditor> pluginEditor;
    std::unique_ptr<EditorBar> editorBar;
    std::uint32_t createdMs = 0;
    bool inChildBoundsChanged = false;
    EditorWindowBounds savedBounds;
    bool layingOut = false;
    std::uint32_t lastEditorResizeMs = 0;
    std::uint32_t applyPressedMs = 0;
    bool settlePending = false;
    bool settleDone = false;
};
} // namespace orvantide::ara
