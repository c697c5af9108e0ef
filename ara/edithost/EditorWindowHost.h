#pragma once

#include "ara/EditorBar.h"
#include "ara/EditorWindowOwner.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdint>
#include <functional>
#include <memory>

namespace orvantide::ara
{
class EditorWindow;
}

namespace orvantide::ara::edit_ara
{
/** What the editor window's bar asks of the edit engine. */
enum class EditorBarAction : std::int32_t
{
    edited = 0,
    original = 1,
    apply = 2
};

/** The KIVO editor window while it is open, and what its bar needs from the program: the
    window's positions file, the handlers told when it opens and closes, the bar's state and
    actions, the program's bar, and the platform's way to bring a window to the front.
    [message thread] */
class EditorWindowHost
{
public:
    EditorWindowHost();
    ~EditorWindowHost();

    EditorWindowHost (const EditorWindowHost&) = delete;
    EditorWindowHost& operator= (const EditorWindowHost&) = delete;

    /** Shows the editor under the owner's bar in a window titled "<plug-in> — Orvantide KIVO",
        where the user last put it, and tells the shown handler. */
    void open (const juce::String& pluginName,
               EditorWindowOwner& owner,
               std::unique_ptr<juce::AudioProcessorEditor> editor);
    /** Brings the open window to the front with the keyboard focus; false without one. */
    bool show();
    /** Closes the window (remembering its place), then tells the shown handler. */
    void close();
    /** The window's close button: the window goes, then the shown handler hears of it. */
    void closedByButton();
    bool isOpen() const { return window != nullptr; }
    EditorWindow* openWindow() const { return window.get(); }

    void setPositionsFile (const juce::File& file) { positionsFile = file; }
    /** The clock of the windows opened from now on; the system's when empty. */
    void setClock (std::function<std::uint32_t()> clockToUse) { clock = std::move (clockToUse); }
    void setShownHandler (std::function<void (bool)> handler) { shownHandler = std::move (handler); }
    void setBarHandlers (std::function<EditorBarState()> stateProvider,
                         std::function<void (EditorBarAction)> actionHandler);
    void setBarFactory (std::function<std::unique_ptr<EditorBar>()> factory)
    {
        barFactory = std::move (factory);
    }
    void setForegroundHandler (std::function<void (void*)> handler)
    {
        foregroundHandler = std::move (handler);
    }

    /** The program's bar for a window; the plain bar without one. */
    std::unique_ptr<EditorBar> makeBar();
    /** The engine's state for the bar, with Live's playing and looping flags. */
    EditorBarState barState (bool playing, bool looping);
    /** Where "refresh the bar" goes; an empty function when the window goes. */
    void setBarRefresh (std::function<void()> refresh) { barRefresh = std::move (refresh); }
    /** The bar shows the engine's state again, when a window has a bar to show it. */
    void refreshBar();
    /** The bar's transport state changed: its refresh runs when one is set. */
    void transportChanged();
    void barOriginalSwitch (bool original);
    /** False when nobody takes the Apply action. */
    bool barApply();
    /** The program's appearance changed: the open window repaints its bar and background. */
    void appearanceChanged();

private:
    // Declared first so that it goes last: the window's bar may still ask for it as it goes.
    std::function<void()> barRefresh;
    std::unique_ptr<EditorWindow> window;
    juce::File positionsFile;
    std::function<std::uint32_t()> clock;
    std::function<void (bool)> shownHandler;
    std::function<EditorBarState()> barStateProvider;
    std::function<void (EditorBarAction)> barActionHandler;
    std::function<std::unique_ptr<EditorBar>()> barFactory;
    std::function<void (void*)> foregroundHandler;
};
} // namespace orvantide::ara::edit_ara
