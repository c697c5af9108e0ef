/*
 * Wraps an EditorHolder in a desktop window and passes the close button and the Space key to the
 * owner. The window places itself through the holder when it opens and writes its bounds when it
 * is destroyed, so the two ends share positionsFile and pluginName.
 */
#include "ara/EditorWindow.h"

#include "ara/EditorWindowOwner.h"

namespace orvantide::ara
{
// Calling an empty std::function throws, so an empty clockIn is replaced. clock must stay declared
// before createdMs, whose initialiser calls it.
EditorWindow::EditorWindow (const juce::String& title,
                            EditorWindowOwner& ownerIn,
                            std::unique_ptr<juce::AudioProcessorEditor> editor,
                            const juce::File& file,
                            const juce::String& name,
                            Clock clockIn)
    : juce::DocumentWindow (title, juce::Colours::black, juce::DocumentWindow::closeButton, true)
    , owner (ownerIn)
    , positionsFile (file)
    , pluginName (name)
    , clock (clockIn ? std::move (clockIn) : Clock ([] { return juce::Time::getMillisecondCounter(); }))
    , createdMs (clock())
{
    setUsingNativeTitleBar (true);
    holderComponent = new EditorHolder (owner, std::move (editor), positionsFile, pluginName);
    // The window owns the holder from here and holderComponent is a plain pointer to it. The true
    // sizes the window to the holder.
    setContentOwned (holderComponent, true);
    setResizable (true, true);
    centreWithSize (getWidth(), getHeight());
    setVisible (true);
    // Needs the holder to be inside the window already, as it finds the window by searching its
    // parents.
    holderComponent->applySavedPosition();
    spaceKeys = std::make_unique<platform::SpaceKeyWatcher> (*this, [this] { owner.editorBarPlay(); });
}

EditorWindow::~EditorWindow()
{
    // The watcher's callback captures this window, so it goes first, while the window is still
    // whole.
    spaceKeys.reset();
    const auto elapsed = clock() - createdMs;

    if (! isMinimised() && positionsFile != juce::File() && elapsed >= rememberAfterMs)
        EditorWindowPositions::save (positionsFile, pluginName, getBounds());
}

// Nothing is closed or deleted here; the owner decides what the press leads to.
void EditorWindow::closeButtonPressed() { owner.editorWindowCloseButton(); }

bool EditorWindow::keyPressed (const juce::KeyPress& key)
{
    // Comparing with a bare key code matches only when no modifier is down; Shift+Space goes on to
    // DocumentWindow.
    if (key == juce::KeyPress::spaceKey)
    {
        owner.editorBarPlay();
        return true;
    }

    return juce::DocumentWindow::keyPressed (key);
}
} // namespace orvantide::ara
