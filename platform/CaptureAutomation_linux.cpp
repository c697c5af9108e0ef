// The capture automation of the Linux build: the aligner's editor is a tree of JUCE components in
// this process (the aligner window holds it), reached through their accessibility handlers as a
// screen reader would, with the same layout rules as the Windows automation.
#include "platform/CaptureAutomation.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <map>
#include <utility>

namespace orvantide::platform
{
namespace
{
    juce::String laneWord (int lane) { return lane == 0 ? "Guide" : "Dub"; }

    // Only top-level components are searched, by comparing the native handle of their peer. Gives
    // null when none of them owns the handle.
    juce::Component* windowFor (void* nativeHandle)
    {
        auto& desktop = juce::Desktop::getInstance();

        for (int i = 0; i < desktop.getNumComponents(); ++i)
            if (auto* component = desktop.getComponent (i))
                if (auto* peer = component->getPeer();
                    peer != nullptr && peer->getNativeHandle() == nativeHandle)
                    return component;

        return nullptr;
    }

    // Walks the tree depth first and appends each match before the matches inside it. A child that
    // is not visible hides its whole subtree, while `parent` itself is never tested. The result
    // follows the child order, not the screen position, which is why the pick functions sort by
    // top edge.
    void collect (juce::Component& parent, juce::AccessibilityRole role, juce::Array<juce::Component*>& out)
    {
        for (auto* child : parent.getChildren())
        {
            if (! child->isVisible())
                continue;

            // A component may have no accessibility handler; it is then passed over, but its
            // children are still searched below.
            if (auto* handler = child->getAccessibilityHandler();
                handler != nullptr && handler->getRole() == role)
                out.add (child);

            collect (*child, role, out);
        }
    }

    juce::Rectangle<int> screenBounds (const juce::Component& component)
    {
        return component.getScreenBounds();
    }

    ScreenBox boxOf (const juce::Component& component)
    {
        const auto r = screenBounds (component);
        // JUCE's right and bottom edges lie just outside the rectangle, as ScreenBox expects.
        return { r.getX(), r.getY(), r.getRight(), r.getBottom() };
    }

    // False when the component has no handler or its handler offers no press action. True says
    // that the action was run, not what the plug-in did with it.
    bool pressButton (juce::Component& button)
    {
        auto* handler = button.getAccessibilityHandler();
        return handler != nullptr && handler->getActions().invoke (juce::AccessibilityActionType::press);
    }

    // Builds the layout text that the VocAlign 6 notes end with. It lists each button that passes
    // the shape test, wherever it lies in the editor, so a note also shows the ones that the
    // column test turned down.
    juce::String describeButtons (juce::Component& editor)
    {
        const auto area = screenBounds (editor);

        // The percentages below divide by the editor's width and height, so an empty area has to
        // leave here.
        if (area.isEmpty())
            return " (no editor rect)";

        juce::Array<juce::Component*> buttons;
        collect (editor, juce::AccessibilityRole::button, buttons);
        juce::String text;

        for (auto* button : buttons)
        {
            const auto r = screenBounds (*button);

            if (! isCaptureButtonShape (r.getWidth(), r.getHeight(), area.getWidth()))
                continue;

            // Position and width are whole percentages of the editor, followed by the size in
            // pixels. Button 7 at (150, 100), 120 x 30 in size, in a 1000 x 500 editor at (100, 0)
            // gives " 7@x5,y20,w12,120x30px".
            text << " " << button->getComponentID().getIntValue() << "@x"
                 << (r.getX() - area.getX()) * 100 / area.getWidth() << ",y"
                 << (r.getY() - area.getY()) * 100 / area.getHeight() << ",w"
                 << r.getWidth() * 100 / area.getWidth() << "," << r.getWidth() << "x" << r.getHeight()
                 << "px";

            if (! area.contains (r))
                text << ",outside";

            if (! button->isEnabled())
                text << ",disabled";
        }

        return text.isEmpty() ? " (none)" : text;
    }

    class LinuxCaptureAutomation final : public CaptureAutomation
    {
    public:
        // Looks only at the top-level components that are showing and asks each for its
        // accessibility role; a dialog nested inside another window is not found.
        bool isPluginDialogOpen() override
        {
            auto& desktop = juce::Desktop::getInstance();

            for (int i = 0; i < desktop.getNumComponents(); ++i)
                if (auto* component = desktop.getComponent (i);
                    component != nullptr && component->isShowing())
                    if (auto* handler = component->getAccessibilityHandler();
                        handler != nullptr && handler->getRole() == juce::AccessibilityRole::dialogWindow)
                        return true;

            return false;
        }

        bool
        pressPluginCaptureControl (void* editorWindow, int lane, bool vocAlign7, juce::String& note) override
        {
            // Comes before the window lookup, so an open dialog gives its own note and neither
            // version's path is entered.
            if (isPluginDialogOpen())
            {
                note = "Blocked Capture: a VocAlign dialog is open.";
                return false;
            }

            auto* editor = windowFor (editorWindow);

            if (editorWindow == nullptr || editor == nullptr || ! editor->isShowing())
            {
                note = "No visible VocAlign window; Capture was not pressed.";
                return false;
            }

            return vocAlign7 ? pressVocAlign7 (*editor, editorWindow, lane, note)
                             : pressVocAlign6 (*editor, lane, note);
        }

    private:
        // Narrows the visible buttons by shape and column, lets pickCaptureButton choose by layout
        // and number, and presses only an enabled result. Each failure before the press leaves the
        // editor untouched and says why in the note.
        bool pressVocAlign6 (juce::Component& editor, int lane, juce::String& note)
        {
            const auto area = screenBounds (editor);
            // Taken before the press, so that the note describes the layout the choice was made
            // from.
            const auto buttons = describeButtons (editor);
            juce::Array<juce::Component*> found;
            collect (editor, juce::AccessibilityRole::button, found);
            std::vector<CaptureButtonCandidate> candidates;
            juce::Array<juce::Component*> kept;

            for (auto* button : found)
            {
                const auto r = screenBounds (*button);

                if (! isCaptureButtonShape (r.getWidth(), r.getHeight(), area.getWidth()))
                    continue;

                // The left edge must lie in the first tenth of the editor: from 100 to 200 for an
                // editor 1000 wide at x = 100. The whole button must also be inside the editor.
                if (r.getX() < area.getX() || r.getX() > area.getX() + area.getWidth() / 10
                    || ! area.contains (r))
                    continue;

                // The last field is the index this button is about to get in `kept`. The push must
                // therefore stay ahead of the add, or the chosen place would name the wrong
                // component.
                candidates.push_back ({ r.getX(),
                                        r.getY(),
                                        r.getRight(),
                                        r.getBottom(),
                                        button->getComponentID().getIntValue(),
                                        kept.size() });
                kept.add (button);
            }

            // With an empty area the picker is not called, so this reason is the one that reaches
            // the note.
            juce::String reason = area.isEmpty() ? juce::String ("no editor rect") : juce::String();
            const auto place =
                area.isEmpty() ? -1 : pickCaptureButton (candidates, lane, area.getWidth(), reason);
            auto* button = place >= 0 ? kept[place] : nullptr;

            // Tested only after the choice: a disabled button still counts as part of the layout,
            // so disabling one does not shift the pick to another.
            if (button != nullptr && ! (button->isEnabled() && button->isShowing()))
            {
                reason = "the button is disabled";
                button = nullptr;
            }

            // Covers both a refused layout and a disabled button; `reason` tells them apart.
            if (button == nullptr)
            {
                note = "VocAlign's Capture buttons are not in the measured layout (" + reason + "); Capture "
                       + laneWord (lane) + " was not pressed. Buttons:" + buttons;
                return false;
            }

            if (! pressButton (*button))
            {
                note =
                    "VocAlign Capture target disappeared; Capture " + laneWord (lane) + " was not pressed.";
                return false;
            }

            note = "Posted Capture " + laneWord (lane) + " to VocAlign 6 control "
                   + juce::String (button->getComponentID().getIntValue()) + ". Buttons:" + buttons;
            return true;
        }

        // Wraps findCaptureControls with a memory of failures that came after the press. A
        // repeated request for such a window and lane gets the stored error back without touching
        // the editor.
        bool pressVocAlign7 (juce::Component& editor, void* editorWindow, int lane, juce::String& note)
        {
            juce::String error;
            bool invoked = false;
            // The lane is part of the key, so a failed Guide does not hold back the Dub in the
            // same window.
            const auto key = std::make_pair (editorWindow, lane);
            bool ok = false;

            // A lane whose Capture was invoked and whose role then failed keeps its answer, so
            // that the same Capture is never invoked twice.
            if (const auto kept = invokedFailures.find (key); kept != invokedFailures.end())
                error = kept->second;
            else
            {
                ok = findCaptureControls (editor, lane, invoked, error);

                // A failure before the press is not stored, so the next call searches afresh, for
                // instance once a disabled button is enabled. A success is not stored either:
                // another call presses again.
                if (! ok && invoked)
                    invokedFailures[key] = error;
            }

            if (ok)
                note = "VocAlign 7 Capture was invoked and " + laneWord (lane)
                       + " role was verified in the editor.";
            else
                note = "VocAlign 7 Capture/role assignment is not verified (" + error + "); "
                       + laneWord (lane) + " needs manual checking.";

            return ok;
        }

        // Finds both the button and the role selector before it presses anything, so a layout that
        // does not match fails with `invoked` still false. Once the press has succeeded, a failure
        // can only concern the role.
        static bool
        findCaptureControls (juce::Component& editor, int lane, bool& invoked, juce::String& error)
        {
            const auto area = screenBounds (editor);

            if (area.getWidth() <= 0 || area.getHeight() <= 0)
            {
                error = "invalid editor bounds";
                return false;
            }

            juce::Array<juce::Component*> all;
            collect (editor, juce::AccessibilityRole::button, all);
            juce::Array<juce::Component*> captures;
            std::vector<ScreenBox> captureBoxes;

            // The handler can be used without a null test because collect adds only components
            // that have one.
            for (auto* button : all)
                if (button->getAccessibilityHandler()->getTitle() == "Capture")
                {
                    // One unusable Capture button stops the lookup for either lane, instead of
                    // being dropped and leaving a wrong count for the picker.
                    if (! button->isEnabled() || ! button->isShowing())
                    {
                        error = "a Capture button is disabled or hidden";
                        return false;
                    }

                    // Both lists grow together, so the index chosen from the boxes also names the
                    // component.
                    captures.add (button);
                    captureBoxes.push_back (boxOf (*button));
                }

            const auto editorBox = boxOf (editor);
            const auto index = pickAccessibleCapture (editorBox, captureBoxes, lane, error);

            if (index < 0)
                return false;

            juce::Array<juce::Component*> boxes;
            collect (editor, juce::AccessibilityRole::comboBox, boxes);
            std::vector<ScreenBox> selectorBoxes;

            // No combo box is skipped here, which keeps selectorIndex valid for `boxes`; the
            // column test is left to pickRoleSelector.
            for (auto* box : boxes)
                selectorBoxes.push_back (boxOf (*box));

            const auto selectorIndex = pickRoleSelector (editorBox, selectorBoxes, captureBoxes, lane, error);

            if (selectorIndex < 0)
                return false;

            if (! pressButton (*captures[index]))
            {
                error = "VocAlign rejected the Capture action";
                return false;
            }

            // Set before any role work, because the caller relies on it to remember a failure from
            // here on and not press again.
            invoked = true;
            // The accessibility role does not prove the class: another component may report itself
            // as a combo box, and stepping needs the ComboBox methods.
            auto* selector = dynamic_cast<juce::ComboBox*> (boxes[selectorIndex]);

            if (selector == nullptr)
            {
                error = "the track-role selector could not receive focus";
                return false;
            }

            return selectTrackRole (*selector, lane, error);
        }

        /** Steps the role selector towards the lane's role, as the Right-arrow keys of the
            Windows automation do. */
        static bool selectTrackRole (juce::ComboBox& selector, int lane, juce::String& error)
        {
            auto value = selector.getText();

            // A selector that already shows the target is not changed, so no notification is sent.
            if (value == trackRoleTarget (lane))
                return true;

            // Any role outside the known path is left as it was found; stepping starts only from a
            // role that leads to the target.
            if (! isRoleOnTheWay (value, lane))
            {
                error = "the current track role is not in the measured role selector";
                return false;
            }

            for (int step = 0; step < maximumRoleSteps; ++step)
            {
                // The synchronous notification lets the plug-in's listeners run before the text is
                // read back, so `next` includes their reaction. With nothing selected the index is
                // -1 and the step goes to the first item. A step past the last item clears the
                // selection, and the empty text is then judged stuck.
                selector.setSelectedItemIndex (selector.getSelectedItemIndex() + 1,
                                               juce::sendNotificationSync);
                const auto next = selector.getText();

                switch (judgeRoleStep (value, next, lane))
                {
                    case RoleStep::reached:
                        return true;
                    case RoleStep::stuck:
                        error = "track role did not advance to the requested role: " + next;
                        return false;
                    case RoleStep::keepGoing:
                        // Leaves only the switch; the loop goes on with the next step.
                        break;
                }

                // The next step is compared with this role, not with the one the loop began with,
                // so a selector that stops moving is noticed at once.
                value = next;
            }

            // Reached when all three steps gave a role on the way but none gave the target.
            error = "track role did not verify after bounded navigation";
            return false;
        }

        // The error of each window and lane whose Capture was pressed but whose role was not
        // confirmed. Entries stay as long as this object lives.
        std::map<std::pair<void*, int>, juce::String> invokedFailures;
    };
} // namespace

// Each call gives an object with an empty failure memory, so the protection against a second press
// holds only while the caller keeps using the same object.
std::unique_ptr<CaptureAutomation> makeCaptureAutomation()
{
    return std::make_unique<LinuxCaptureAutomation>();
}
} // namespace orvantide::platform
