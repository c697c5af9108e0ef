/*
 * Catches Space through JUCE key listeners, one on the editor window and one that moves to
 * whichever component inside it has the focus. Focus changes and a one-second timer both lead to
 * follow, which keeps at most one such component listened to. keyPressed gathers the facts, and
 * handleSpace decides whether the key is consumed. Key presses and left clicks inside the window
 * are also published as the editor's last input.
 */
#include "platform/SpaceKeyWatcher.h"

namespace orvantide::platform
{
namespace
{
    bool isInside (const juce::Component* watched, const juce::Component* component)
    {
        return watched != nullptr && component != nullptr
               && (component == watched || watched->isParentOf (component));
    }
} // namespace

/** Plug-in editors run their components on the message thread here, so a key listener on the
    focused component inside the editor window sees each key before that component does. The
    window itself carries one too, for keys that arrive while nothing inside has the focus.
    [message thread] */
struct SpaceKeyWatcher::Impl final : private juce::Timer,
                                     private juce::FocusChangeListener,
                                     private juce::KeyListener,
                                     private juce::MouseListener
{
    explicit Impl (SpaceKeyWatcher& owner)
        : watcher (owner)
    {
        if (auto* window = watcher.watchedComponent())
        {
            window->addKeyListener (this);
            window->addMouseListener (this, true);
            windowListened = window;
        }
        juce::Desktop::getInstance().addFocusChangeListener (this);
        // Picks up a component that already has the focus, for which no focus change would arrive.
        timerStep();
        startTimer (1000);
    }

    ~Impl() override
    {
        stopTimer();
        juce::Desktop::getInstance().removeFocusChangeListener (this);
        // Takes the listener off the focused component before this object goes; the safe pointers
        // are null for components that were deleted earlier.
        follow (nullptr);
        if (auto* window = windowListened.getComponent())
        {
            window->removeKeyListener (this);
            window->removeMouseListener (this);
        }
    }

    void timerCallback() override { timerStep(); }

    void timerStep()
    {
        auto* window = watcher.watchedComponent();
        if (window == nullptr)
        {
            follow (nullptr);
            return;
        }
        const auto* focused = juce::Component::getCurrentlyFocusedComponent();
        // The window is left out because it has its own listener from the constructor; following
        // it would make the next follow remove that one.
        follow (isInside (window, focused) && focused != window ? const_cast<juce::Component*> (focused)
                                                                : nullptr);
    }

    void globalFocusChanged (juce::Component* focused) override
    {
        auto* window = watcher.watchedComponent();
        follow (isInside (window, focused) && focused != window ? focused : nullptr);
    }

    void follow (juce::Component* component)
    {
        // An unchanged focus, as on most timer steps, must not touch the listener lists.
        if (followed.getComponent() == component)
            return;
        if (auto* previous = followed.getComponent())
            previous->removeKeyListener (this);
        followed = component;
        if (component != nullptr)
            component->addKeyListener (this);
    }

    bool keyPressed (const juce::KeyPress& key, juce::Component* origin) override
    {
        auto* window = watcher.watchedComponent();
        SpaceKeyFacts facts;
        facts.inEditor = isInside (window, origin) ? 1 : 0;
        // Published before the Space test, so other keys and typed text count as editor input too.
        if (facts.inEditor != 0)
            publishEditorKey (juce::Time::getMillisecondCounter());

        if (key.getKeyCode() != juce::KeyPress::spaceKey)
            return false;

        facts.spaceDown = 1;
        facts.modifierHeld = key.getModifiers().isAnyModifierKeyDown() ? 1 : 0;
        // The key press carries no repeat flag, so a Space that comes while spaceHeld is still set
        // counts as a repeat.
        facts.autoRepeat = spaceHeld ? 1 : 0;
        facts.typing = isTyping (window) ? 1 : 0;

        const auto result = watcher.handleSpace (facts);
        if (result != SpaceKeyWatcher::ignored)
            spaceHeld = true;
        // True consumes the key, so the focused component does not get it; an ignored Space
        // travels on as usual.
        return result != SpaceKeyWatcher::ignored;
    }

    bool keyStateChanged (bool, juce::Component*) override
    {
        // A press without a release in between is the key's auto-repeat.
        if (spaceHeld && ! juce::KeyPress::isKeyCurrentlyDown (juce::KeyPress::spaceKey))
            spaceHeld = false;
        // The change is only observed here, so other listeners still receive it.
        return false;
    }

    void mouseDown (const juce::MouseEvent& event) override
    {
        if (event.mods.isLeftButtonDown())
            publishEditorClick (juce::Time::getMillisecondCounter(), std::max (1, event.getNumberOfClicks()));
    }

    static bool isTyping (const juce::Component* window)
    {
        auto* focused = juce::Component::getCurrentlyFocusedComponent();
        const auto* field = dynamic_cast<const juce::TextEditor*> (focused);
        // A read-only field takes no text, so Space still acts while it has the focus.
        return field != nullptr && isInside (window, field) && ! field->isReadOnly();
    }

    SpaceKeyWatcher& watcher;
    juce::Component::SafePointer<juce::Component> windowListened;
    juce::Component::SafePointer<juce::Component> followed;
    bool spaceHeld = false;
};

SpaceKeyWatcher::SpaceKeyWatcher (juce::Component& editorWindow, std::function<void()> callbackIn)
    : watched (&editorWindow)
    , callback (std::move (callbackIn))
{
    // Made in the body, once watched is set, because the Impl constructor reads the window through
    // watchedComponent.
    impl = std::make_unique<Impl> (*this);
}

// Impl refers back to this watcher and removes its listeners through it, so it goes while the
// other members still exist.
SpaceKeyWatcher::~SpaceKeyWatcher() { impl.reset(); }
} // namespace orvantide::platform
