#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <functional>
#include <memory>

/** The Space key of a KIVO editor window: it starts and stops Live and never reaches the
    plug-in's editor, which would start its own playback. The watch also notes the editor's last
    click and key press. Windows: SpaceKeyWatcher_windows.cpp, a message hook on every thread
    that owns a window of the editor; Linux: SpaceKeyWatcher_linux.cpp, a key watch of the
    editor window's components, whose editors run on the message thread. */
namespace orvantide::platform
{
/** What the watch learned about one key message. */
struct SpaceKeyFacts
{
    std::uint8_t spaceDown = 0;
    std::uint8_t modifierHeld = 0;
    std::uint8_t autoRepeat = 0;
    std::uint8_t inEditor = 0;
    std::uint8_t typing = 0;
};

class SpaceKeyWatcher
{
public:
    enum SpaceResult : int
    {
        ignored = 0,
        acted = 1,
        repeatSwallowed = 2
    };

    /** Watches the editor window; the callback (no arguments) runs on the message thread once
        per Space press meant for the editor. [message thread] */
    SpaceKeyWatcher (juce::Component& editorWindow, std::function<void()> callback);
    /** Stops the timer and removes every hook or listener it installed. [message thread] */
    ~SpaceKeyWatcher();

    SpaceKeyWatcher (const SpaceKeyWatcher&) = delete;
    SpaceKeyWatcher& operator= (const SpaceKeyWatcher&) = delete;

    /** (click count << 32) | millisecond tick of the last click in an editor; 0 for none.
        [any thread] */
    static std::uint64_t lastMouseClick();
    /** The later, by signed difference, of the last click tick and the last key tick in an
        editor; 0 for none. [any thread] */
    static std::uint32_t lastEditorInputTime();

    /** Ignored unless Space is down with no modifier, for the editor, with no text being typed;
        an auto-repeat is swallowed without acting; otherwise the callback runs once.
        [message thread] */
    SpaceResult handleSpace (const SpaceKeyFacts& facts);

    juce::Component* watchedComponent() const { return watched.getComponent(); }

    struct Impl;

private:
    juce::Component::SafePointer<juce::Component> watched;
    std::function<void()> callback;
    std::unique_ptr<Impl> impl;
};

/** Counts clicks in a row the way the system's double click does. [one thread at a time] */
class ClickCounter
{
public:
    /** The count after a click at message time t and (x, y): a repeat when within the double
        click time and within half the double-click rectangle of the last one. A double-click
        message counts at least 2. */
    int click (std::uint32_t t,
               int x,
               int y,
               bool doubleClickMessage,
               std::uint32_t doubleClickTime,
               int rectWidth,
               int rectHeight);

private:
    std::uint32_t lastTime = 0;
    int lastX = 0;
    int lastY = 0;
    int count = 0;
};

/** Publishes an editor click or key press for lastMouseClick and lastEditorInputTime. */
void publishEditorClick (std::uint32_t tick, int count);
void publishEditorKey (std::uint32_t tick);
} // namespace orvantide::platform
