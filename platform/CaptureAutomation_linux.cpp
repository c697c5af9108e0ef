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
    const juce::String noAssignment = "No assignment";
    const juce::String guideOfDub = "Guide (Dub)";
    constexpr int roleSteps = 3;

    juce::String laneWord (int lane) { return lane == 0 ? "Guide" : "Dub"; }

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

    void collect (juce::Component& parent, juce::AccessibilityRole role, juce::Array<juce::Component*>& out)
    {
        for (auto* child : parent.getChildren())
        {
            if (! child->isVisible())
                continue;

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

    void sortByTop (juce::Array<juce::Component*>& components)
    {
        std::stable_sort (components.begin(),
                          components.end(),
                          [] (auto* a, auto* b)
                          { return screenBounds (*a).getY() < screenBounds (*b).getY(); });
    }

    bool pressButton (juce::Component& button)
    {
        auto* handler = button.getAccessibilityHandler();
        return handler != nullptr && handler->getActions().invoke (juce::AccessibilityActionType::press);
    }

    juce::String describeButtons (juce::Component& editor)
    {
        const auto area = screenBounds (editor);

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

        bool pressCaptureControl (void* editorWindow, int lane, bool vocAlign7, juce::String& note) override
        {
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
        bool pressVocAlign6 (juce::Component& editor, int lane, juce::String& note)
        {
            const auto area = screenBounds (editor);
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

                if (r.getX() < area.getX() || r.getX() > area.getX() + area.getWidth() / 10
                    || ! area.contains (r))
                    continue;

                candidates.push_back ({ r.getX(),
                                        r.getY(),
                                        r.getRight(),
                                        r.getBottom(),
                                        button->getComponentID().getIntValue(),
                                        kept.size() });
                kept.add (button);
            }

            juce::String reason = area.isEmpty() ? juce::String ("no editor rect") : juce::String();
            const auto place =
                area.isEmpty() ? -1 : pickCaptureButton (candidates, lane, area.getWidth(), reason);
            auto* button = place >= 0 ? kept[place] : nullptr;

            if (button != nullptr && ! (button->isEnabled() && button->isShowing()))
            {
                reason = "the button is disabled";
                button = nullptr;
            }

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

        bool pressVocAlign7 (juce::Component& editor, void* editorWindow, int lane, juce::String& note)
        {
            juce::String error;
            bool invoked = false;
            const auto key = std::make_pair (editorWindow, lane);
            bool ok = false;

            // A lane whose Capture was invoked and whose role then failed keeps its answer, so
            // that the same Capture is never invoked twice.
            if (const auto kept = invokedFailures.find (key); kept != invokedFailures.end())
                error = kept->second;
            else
            {
                ok = findCaptureControls (editor, lane, invoked, error);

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

            for (auto* button : all)
                if (button->getAccessibilityHandler()->getTitle() == "Capture")
                {
                    if (! button->isEnabled() || ! button->isShowing())
                    {
                        error = "a Capture button is disabled or hidden";
                        return false;
                    }

                    captures.add (button);
                }

            if (captures.size() != 2)
            {
                error = juce::String (captures.size()) + " accessible Capture buttons, not 2";
                return false;
            }

            sortByTop (captures);
            const auto W = area.getWidth();
            const auto H = area.getHeight();

            for (auto* button : captures)
            {
                const auto r = screenBounds (*button);

                if (! area.contains (r) || r.getWidth() < W / 25 || r.getWidth() > W / 3 || r.getHeight() < 8
                    || r.getHeight() > H / 8 || r.getX() - area.getX() > W / 3)
                {
                    error = "Capture bounds are outside the measured lane column";
                    return false;
                }
            }

            const auto first = screenBounds (*captures[0]);
            const auto second = screenBounds (*captures[1]);

            if (first.getBottom() >= second.getY() || second.getY() - first.getY() < H / 10)
            {
                error = "Guide and Dub Capture buttons are not in separate lanes";
                return false;
            }

            juce::Array<juce::Component*> boxes;
            collect (editor, juce::AccessibilityRole::comboBox, boxes);
            juce::Array<juce::Component*> selectors;

            for (auto* box : boxes)
            {
                const auto r = screenBounds (*box);

                if (r.getX() >= area.getX() && r.getRight() <= area.getX() + W / 3 && r.getY() >= area.getY()
                    && r.getBottom() <= area.getBottom())
                    selectors.add (box);
            }

            sortByTop (selectors);

            if (selectors.size() != 2 || screenBounds (*selectors[0]).getY() < first.getY()
                || screenBounds (*selectors[1]).getY() < second.getY())
            {
                error =
                    juce::String (selectors.size()) + " track-role selectors did not match the Capture lanes";
                return false;
            }

            const auto index = lane == 0 ? 0 : 1;

            if (! pressButton (*captures[index]))
            {
                error = "VocAlign rejected the Capture action";
                return false;
            }

            invoked = true;
            auto* selector = dynamic_cast<juce::ComboBox*> (selectors[index]);

            if (selector == nullptr)
            {
                error = "the track-role selector could not receive focus";
                return false;
            }

            return selectTrackRole (*selector, lane, error);
        }

        /** Steps the role selector towards the lane's role, at most three steps, as the keys
            of the Windows automation do. */
        static bool selectTrackRole (juce::ComboBox& selector, int lane, juce::String& error)
        {
            const juce::String target = lane == 0 ? "Guide (Guide)" : "Dub track (Guide)";
            auto value = selector.getText();

            if (value == target)
                return true;

            const auto passable = [lane] (const juce::String& role)
            { return role == noAssignment || (lane != 0 && role == guideOfDub); };

            if (! passable (value))
            {
                error = "the current track role is not in the measured role selector";
                return false;
            }

            for (int step = 0; step < roleSteps; ++step)
            {
                selector.setSelectedItemIndex (selector.getSelectedItemIndex() + 1,
                                               juce::sendNotificationSync);
                const auto next = selector.getText();

                if (next == target)
                    return true;

                if (next == value || ! passable (next))
                {
                    error = "track role did not advance to the requested role: " + next;
                    return false;
                }

                value = next;
            }

            error = "track role did not verify after bounded navigation";
            return false;
        }

        std::map<std::pair<void*, int>, juce::String> invokedFailures;
    };
} // namespace

std::unique_ptr<CaptureAutomation> makeCaptureAutomation()
{
    return std::make_unique<LinuxCaptureAutomation>();
}
} // namespace orvantide::platform
