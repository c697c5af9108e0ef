#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <functional>

namespace orvantide::ara
{
/** What the transport and Apply bar above a KIVO editor shows. */
struct EditorBarState
{
    juce::String label;
    std::int32_t count = 1;
    bool playing = false;
    bool looping = false;
    /** 1 while an Apply is under way. */
    std::int32_t applying = 0;
    /** Passed through to the bar as the engine gives them. */
    bool showingOriginal = false;
    bool applyEnabled = false;
    /** The session holds several clips: Apply speaks of the edited clips. */
    bool severalClips = false;
};

/** The bar above the plug-in's editor in the KIVO editor window: back to start, play, loop,
    the Edited/Original switch and Apply. The main window supplies the program's bar through
    EditAraHost::setEditorBarFactory; the host's plain bar stands in without one.
    [message thread] */
class EditorBar : public juce::Component
{
public:
    std::function<void()> onBackToStart;
    std::function<void()> onPlay;
    std::function<void()> onLoop;
    /** True for the original, false for the edited audio. */
    std::function<void (bool)> onEditedSwitch;
    std::function<void()> onApply;

    virtual void setState (const EditorBarState& state) = 0;
    virtual bool isLightTheme() const = 0;
};

/** The stand-in bar: it shows nothing of its own and keeps the state it was given. */
class PlainEditorBar final : public EditorBar
{
public:
    void setState (const EditorBarState& newState) override { state = newState; }
    bool isLightTheme() const override { return false; }

    EditorBarState state;
};
} // namespace orvantide::ara
