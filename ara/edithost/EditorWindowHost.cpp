/*
 * Keeps one plug-in editor window and passes signals between it, its bar and the handlers the
 * program installs. Opening builds the window, reports it shown and then brings it to the front;
 * both ways of closing destroy the window before reporting it hidden. Every handler is optional
 * and tested before use, so the host also works with none of them set.
 */
#include "ara/edithost/EditorWindowHost.h"

#include "ara/EditorWindow.h"

namespace orvantide::ara::edit_ara
{
EditorWindowHost::EditorWindowHost() = default;
EditorWindowHost::~EditorWindowHost() = default;

void EditorWindowHost::open (const juce::String& pluginName,
                             EditorWindowOwner& owner,
                             std::unique_ptr<juce::AudioProcessorEditor> editor)
{
    const auto title = pluginName + juce::String::fromUTF8 (" \xe2\x80\x94 Orvantide KIVO");
    // The new window is complete before the assignment destroys one that is still open; the shown
    // handler gets no false for the old one.
    window =
        std::make_unique<EditorWindow> (title, owner, std::move (editor), positionsFile, pluginName, clock);

    if (shownHandler)
        shownHandler (true);

    show();
}

bool EditorWindowHost::show()
{
    if (window == nullptr)
        return false;

    if (foregroundHandler && window->getPeer() != nullptr)
        foregroundHandler (window->getPeer()->getNativeHandle());

    window->setMinimised (false);
    window->setVisible (true);
    window->toFront (true);
    window->grabKeyboardFocus();
    return true;
}

void EditorWindowHost::close()
{
    // Moving the window out makes isOpen false before the destruction starts, so a second close
    // arriving meanwhile finds nothing to do.
    auto closing = std::move (window);

    if (closing == nullptr)
        return;

    // The window (and the editor in it) goes before the handler hears of it.
    closing.reset();

    if (shownHandler)
        shownHandler (false);
}

void EditorWindowHost::closedByButton()
{
    // The copy keeps the handler that was set when the button was pressed, even if destroying the
    // window changes the member.
    const auto handler = shownHandler;
    window.reset();

    if (handler)
        handler (false);
}

void EditorWindowHost::setBarHandlers (std::function<EditorBarState()> stateProvider,
                                       std::function<void (EditorBarAction)> actionHandler)
{
    barStateProvider = std::move (stateProvider);
    barActionHandler = std::move (actionHandler);
}

std::unique_ptr<EditorBar> EditorWindowHost::makeBar()
{
    if (barFactory)
        if (auto bar = barFactory(); bar != nullptr)
            return bar;

    return std::make_unique<PlainEditorBar>();
}

EditorBarState EditorWindowHost::barState (bool playing, bool looping)
{
    auto state = barStateProvider ? barStateProvider() : EditorBarState{};
    // Live's flags overwrite whatever the provider put in these two fields.
    state.playing = playing;
    state.looping = looping;
    return state;
}

void EditorWindowHost::refreshBar()
{
    if (barRefresh && window != nullptr)
        barRefresh();
}

void EditorWindowHost::transportChanged()
{
    // Unlike refreshBar, this does not ask for an open window; a set refresh is enough.
    if (barRefresh)
        barRefresh();
}

void EditorWindowHost::barOriginalSwitch (bool original)
{
    if (barActionHandler)
        barActionHandler (original ? EditorBarAction::original : EditorBarAction::edited);
}

bool EditorWindowHost::barApply()
{
    if (! barActionHandler)
        return false;

    barActionHandler (EditorBarAction::apply);
    // True means only that a handler took the action, not that applying succeeded.
    return true;
}

void EditorWindowHost::appearanceChanged()
{
    if (window != nullptr)
    {
        window->holder().bar().repaint();
        window->holder().repaint();
    }
}
} // namespace orvantide::ara::edit_ara
