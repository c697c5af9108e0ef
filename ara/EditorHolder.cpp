/*
 * Places the bar above the plug-in's editor and keeps the holder, and through it the window, sized
 * to that editor. An editor that resizes itself arrives in childBoundsChanged, which sets the
 * holder's size; that leads to resized and layOut, and two flags keep layOut's own changes from
 * coming back as new requests. A timer polls the owner for the bar's state and notices when
 * resizing has gone quiet.
 */
#include "ara/EditorHolder.h"

#include "ara/EditorWindowOwner.h"

namespace orvantide::ara
{
namespace
{
    std::uint32_t nowMs() { return juce::Time::getMillisecondCounter(); }
} // namespace

EditorHolder::EditorHolder (EditorWindowOwner& ownerIn,
                            std::unique_ptr<juce::AudioProcessorEditor> editorIn,
                            const juce::File& positionsFile,
                            const juce::String& pluginName)
    : owner (ownerIn)
    , pluginEditor (std::move (editorIn))
    , editorBar (owner.makeEditorBar())
    , createdMs (nowMs())
{
    if (positionsFile != juce::File())
        savedBounds = EditorWindowPositions::load (positionsFile, pluginName);

    // Opaque means JUCE paints nothing behind this component, so paint has to fill all of it.
    setOpaque (true);
    setWantsKeyboardFocus (false);
    addAndMakeVisible (*pluginEditor);
    addAndMakeVisible (*editorBar);
    wireBar();
    startTimer (10);
    updateBar();
    // Comes last because it runs layOut, which uses both children. An editor of 500 x 300 gives a
    // holder of 640 x 444: the minimum editor size plus the 44 of the bar.
    setSize (std::max (pluginEditor->getWidth(), minimumEditorWidth),
             std::max (pluginEditor->getHeight(), minimumEditorHeight) + barHeight);
}

EditorHolder::~EditorHolder()
{
    // The owner's refresh function captures this holder, so it is emptied before the bar it would
    // update is destroyed.
    owner.setEditorBarRefresh ({});
    stopTimer();
    // The editor tells its instance that it goes.
    pluginEditor.reset();
}

void EditorHolder::wireBar()
{
    editorBar->onBackToStart = [this] { owner.editorBarBackToStart(); };
    editorBar->onPlay = [this] { owner.editorBarPlay(); };
    editorBar->onLoop = [this]
    {
        owner.editorBarLoop();
        updateBar();
    };
    editorBar->onEditedSwitch = [this] (bool original)
    {
        owner.editorBarOriginalSwitch (original);
        updateBar();
    };
    editorBar->onApply = [this]
    {
        // Read before the owner is called, so time spent inside editorBarApply counts towards the
        // 4 s.
        const auto pressed = nowMs();

        if (owner.editorBarApply())
        {
            applyPressedMs = pressed;
            updateBar();
        }
    };
    owner.setEditorBarRefresh ([this] { updateBar(); });
}

void EditorHolder::updateBar()
{
    auto state = owner.editorBarState();

    // Apply shows as under way from the press until the engine says so, for at most 4 s.
    if (applyPressedMs != 0)
    {
        // Unsigned subtraction stays right when the millisecond counter wraps. Once the engine
        // reports applying, the local mark is dropped, so the engine's later "not applying" shows
        // at once.
        if (state.applying != 0 || nowMs() - applyPressedMs > applyShownMs)
            applyPressedMs = 0;
        else
            state.applying = 1;
    }

    editorBar->setState (state);
}

void EditorHolder::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (editorBar->isLightTheme() ? 0xffcfcfd1u : 0xff1b1c20u));
}

void EditorHolder::resized() { layOut(); }

void EditorHolder::layOut()
{
    // Setting the editor's bounds calls childBoundsChanged synchronously; the flag makes it return
    // early instead of taking the layout for a resize by the editor.
    const juce::ScopedValueSetter<bool> guard (layingOut, true);
    auto area = getLocalBounds();
    editorBar->setBounds (area.removeFromTop (std::min (barHeight, getHeight())));
    pluginEditor->setBounds (area);
}

void EditorHolder::childBoundsChanged (juce::Component* child)
{
    if (child != pluginEditor.get() || layingOut || inChildBoundsChanged)
        return;

    const juce::ScopedValueSetter<bool> guard (inChildBoundsChanged, true);
    const auto& displays = juce::Desktop::getInstance().getDisplays();
    const auto* display = displays.getDisplayForRect (getScreenBounds());

    if (display == nullptr)
        display = displays.getPrimaryDisplay();

    const auto area = display != nullptr ? display->userArea : juce::Rectangle<int> (0, 0, 1 << 14, 1 << 14);
    // The size is limited to the display less a margin. With a 1920 x 1040 user area, an editor of
    // 2000 x 1000 gives 1880 x 960, and layOut then cuts the editor to 1880 x 916.
    const auto w = std::min (area.getWidth() - 40, std::max (pluginEditor->getWidth(), minimumEditorWidth));
    const auto h = std::min (area.getHeight() - 80,
                             std::max (pluginEditor->getHeight(), minimumEditorHeight) + barHeight);

    // setSize does nothing when the size is unchanged, so layOut is called directly. An editor
    // that shrank to 500 wide in a 640 holder is stretched back to 640 this way.
    if (w == getWidth() && h == getHeight())
        layOut();
    else
        setSize (w, h);

    // An editor may resize itself several times while opening, so the window is put back in its
    // place after each resize in the first 3 s.
    if (nowMs() - createdMs < replaceWindowMs)
        applySavedPosition();

    // Each resize restarts the 300 ms wait, until the editor has settled once; after that nothing
    // is pending again.
    settlePending = ! settleDone;
    lastEditorResizeMs = nowMs();
}

void EditorHolder::applySavedPosition()
{
    auto* window = findParentComponentOfClass<juce::DocumentWindow>();

    if (window == nullptr)
        return;

    if (savedBounds.valid)
    {
        const juce::Rectangle<int> saved (
            savedBounds.x, savedBounds.y, savedBounds.width, savedBounds.height);

        for (const auto& display : juce::Desktop::getInstance().getDisplays().displays)
        {
            if (display.userArea.contains (saved))
            {
                window->setBounds (saved);
                return;
            }
        }
    }

    window->centreWithSize (window->getWidth(), window->getHeight());
}

void EditorHolder::timerCallback()
{
    if (settlePending && nowMs() - lastEditorResizeMs >= settleDelayMs)
    {
        settlePending = false;
        // Set before the owner is told, so a resize caused by editorSettled cannot arm a second
        // report.
        settleDone = true;
        owner.editorSettled();
    }

    updateBar();
}
} // namespace orvantide::ara
