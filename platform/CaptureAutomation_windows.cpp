// The capture automation of the Windows build. The aligner's editor is hosted in our own aligner
// window, so every window touched here belongs to this process. VocAlign 6 gets posted mouse
// messages on its Capture button, found by the geometry of its lane column; VocAlign 7 is looked
// up through UI Automation on a worker thread of its own in a single-threaded COM apartment,
// which the message thread polls, one lookup per editor and lane. The plug-in's accessibility
// answers on the message thread, so the lookup never makes that thread wait for it.
#include "platform/CaptureAutomation.h"

#include "platform/AccessibleCaptureLookup_windows.h"

#include <juce_events/juce_events.h>

#include <windows.h>

#include <objbase.h>

#include <atomic>
#include <cmath>
#include <cwchar>
#include <mutex>
#include <thread>

namespace orvantide::platform
{
namespace
{
    // The gap between the posted mouse messages: with the move at 0 ms, the button goes down at
    // about 80 ms and up at about 160 ms.
    constexpr int pressStepMs = 80;
    // The window class that Windows itself gives to standard dialog boxes.
    const wchar_t* const dialogClass = L"#32770";

    juce::String laneWord (int lane) { return lane == 0 ? "Guide" : "Dub"; }

    // The answer holds only for the moment of the call, so the VocAlign 6 press asks again before
    // it posts the button-down.
    bool isUsableWindow (HWND window)
    {
        return window != nullptr && IsWindow (window) && IsWindowVisible (window);
    }

    // Called by EnumWindows for each top-level window; TRUE carries on, FALSE ends the
    // enumeration. `found` carries the address of the caller's bool.
    BOOL CALLBACK findDialog (HWND window, LPARAM found)
    {
        DWORD process = 0;
        GetWindowThreadProcessId (window, &process);

        if (process != GetCurrentProcessId() || ! IsWindowVisible (window))
            return TRUE;

        wchar_t name[64] = {};
        GetClassNameW (window, name, 63);

        if (lstrcmpW (name, dialogClass) != 0)
            return TRUE;

        *reinterpret_cast<bool*> (found) = true;
        return FALSE;
    }

    // Any visible standard dialog of this process counts, whoever opened it. Only top-level
    // windows are enumerated, so a dialog embedded as a child window is not seen.
    bool dialogOpen()
    {
        bool found = false;
        // EnumWindows returns zero both on an error and when the callback stops it, so the result
        // is taken from `found` and not from the return value.
        EnumWindows (findDialog, reinterpret_cast<LPARAM> (&found));
        return found;
    }

    // Filled in one pass and filtered afterwards by the two functions that use it. The editor's
    // rectangle is in screen coordinates, like the child rectangles compared with it.
    struct ChildScan
    {
        RECT editor{};
        std::vector<HWND> windows;
    };

    // EnumChildWindows also walks the children of children, so the list holds descendants at every
    // depth, hidden ones included.
    BOOL CALLBACK collectChild (HWND window, LPARAM scan)
    {
        reinterpret_cast<ChildScan*> (scan)->windows.push_back (window);
        return TRUE;
    }

    bool inside (const RECT& outer, const RECT& r)
    {
        return r.left >= outer.left && r.top >= outer.top && r.right <= outer.right
               && r.bottom <= outer.bottom;
    }

    // Builds the layout text for the notes: control id, position and width in percent of the
    // editor, then the size in pixels. In a 1000x500 editor at (100,100), a button from (120,300)
    // to (180,320) with id 5 gives " 5@x2,y40,w6,60x20px".
    juce::String describeChildWindows (HWND editor)
    {
        ChildScan scan;

        if (! GetWindowRect (editor, &scan.editor))
            return " (no editor rect)";

        const int W = scan.editor.right - scan.editor.left;
        const int H = scan.editor.bottom - scan.editor.top;
        EnumChildWindows (editor, collectChild, reinterpret_cast<LPARAM> (&scan));
        juce::String text;

        for (auto* child : scan.windows)
        {
            RECT r{};

            if (! IsWindowVisible (child) || ! GetWindowRect (child, &r))
                continue;

            const int w = r.right - r.left;
            const int h = r.bottom - r.top;

            // The test of H keeps the y percentage below from dividing by zero.
            if (! isCaptureButtonShape (w, h, W) || H <= 0)
                continue;

            text << " " << GetDlgCtrlID (child) << "@x" << (r.left - scan.editor.left) * 100 / W << ",y"
                 << (r.top - scan.editor.top) * 100 / H << ",w" << w * 100 / W << "," << w << "x" << h
                 << "px";

            // Buttons outside the editor or disabled are still listed, with a mark, so that the
            // note can show why a button that is there was not pressed.
            if (! inside (scan.editor, r))
                text << ",outside";

            if (! IsWindowEnabled (child))
                text << ",disabled";
        }

        return text.isEmpty() ? " (none)" : text;
    }

    // Narrows the descendants to visible, button-shaped windows at the left edge of the editor and
    // leaves the choice of lane to pickCaptureButton. Returns null with `error` set here or by
    // that function. A disabled button can be returned; pressVocAlign6 tests for that.
    HWND findCaptureButton (HWND editor, int lane, juce::String& error)
    {
        ChildScan scan;

        if (! GetWindowRect (editor, &scan.editor))
        {
            error = "no editor rect";
            return nullptr;
        }

        const int W = scan.editor.right - scan.editor.left;
        EnumChildWindows (editor, collectChild, reinterpret_cast<LPARAM> (&scan));
        std::vector<CaptureButtonCandidate> candidates;
        std::vector<HWND> kept;

        for (auto* child : scan.windows)
        {
            RECT r{};

            if (! IsWindowVisible (child) || ! GetWindowRect (child, &r))
                continue;

            if (! isCaptureButtonShape (r.right - r.left, r.bottom - r.top, W))
                continue;

            // The button must lie within the editor and start in its left tenth: with the editor's
            // left edge at 200 and a width of 1000, `r.left` may be 200 to 300.
            if (r.left < scan.editor.left || r.left > scan.editor.left + W / 10 || r.top < scan.editor.top
                || r.right > scan.editor.right || r.bottom > scan.editor.bottom)
                continue;

            // The last value is the candidate's index in `kept`, so a pick can be turned back into
            // its window handle.
            candidates.push_back (
                { r.left, r.top, r.right, r.bottom, GetDlgCtrlID (child), static_cast<int> (kept.size()) });
            kept.push_back (child);
        }

        const auto place = pickCaptureButton (candidates, lane, W, error);
        return place >= 0 ? kept[static_cast<size_t> (place)] : nullptr;
    }

    //==============================================================================
    struct VocAlign7Lookup
    {
        // Editor and lane identify the lookup. They are set before the worker starts and not
        // changed after, so both threads may read them without a lock.
        HWND editor = nullptr;
        int lane = 0;
        // Publishes the result: the worker writes the fields below first and stores true here
        // last, and the message thread reads those fields only after it has seen true.
        std::atomic<bool> done{ false };
        HWND child = nullptr;
        LPARAM point = 0;
        juce::String error;
        bool success = false;
        // True once Invoke has succeeded, even when the role selection after it fails.
        bool invoked = false;
    };

    // Guards the `currentLookup` pointer, not the lookup's fields; the worker never takes this
    // lock.
    std::mutex lookupLock;
    // One slot: a request for another editor or lane replaces its content. The replaced worker
    // runs on with its own reference, so its lookup stays alive until it ends.
    std::shared_ptr<VocAlign7Lookup> currentLookup;

    //==============================================================================
    // The accessible search [lookup worker thread]

    using namespace uia;

    constexpr DWORD roleKeyDownMs = 40;
    constexpr DWORD roleKeyUpMs = 80;
    constexpr DWORD rolePollMs = 20;
    constexpr DWORD roleSettleLimitMs = 250;
    constexpr DWORD afterInvokeMs = 250;

    /** One property of an element, in a VARIANT that clears itself. */
    struct PropertyValue
    {
        // The VARIANT must be initialised even if the property call then fails, because the
        // destructor clears it in either case.
        PropertyValue() { VariantInit (&value); }
        ~PropertyValue() { VariantClear (&value); }
        // A copy would hold the same string or array pointer, and both destructors would free it.
        PropertyValue (const PropertyValue&) = delete;
        PropertyValue& operator= (const PropertyValue&) = delete;

        VARIANT value;
    };

    // False only when the call itself fails, and then `text` keeps its old content, which the
    // polling in selectVocAlignTrackRole relies on. A value that is not a string gives true with
    // an empty text.
    bool readText (IUIAutomationElement& element, int property, juce::String& text)
    {
        PropertyValue read;

        if (FAILED (element.GetCurrentPropertyValue (property, &read.value)))
            return false;

        text = read.value.vt == VT_BSTR && read.value.bstrVal != nullptr
                   ? juce::String (static_cast<const wchar_t*> (read.value.bstrVal))
                   : juce::String();
        return true;
    }

    // Stricter than readText: a value of another type is a failure too, and `flag` is then left as
    // it was.
    bool readFlag (IUIAutomationElement& element, int property, bool& flag)
    {
        PropertyValue read;

        if (FAILED (element.GetCurrentPropertyValue (property, &read.value)) || read.value.vt != VT_BOOL)
            return false;

        flag = read.value.boolVal != VARIANT_FALSE;
        return true;
    }

    /** The bounding rectangle comes as four doubles: left, top, width, height. */
    bool readBounds (IUIAutomationElement& element, ScreenBox& box)
    {
        PropertyValue read;

        if (FAILED (element.GetCurrentPropertyValue (boundingRectangleProperty, &read.value))
            || read.value.vt != (VT_ARRAY | VT_R8) || read.value.parray == nullptr)
            return false;

        auto* values = read.value.parray;
        LONG lower = 0, upper = -1;

        // Only a one-dimensional array of exactly four values is read, whatever its lower bound:
        // bounds 0 and 3 give 3 - 0 + 1 = 4. The check keeps `data[3]` within the array.
        if (SafeArrayGetDim (values) != 1 || FAILED (SafeArrayGetLBound (values, 1, &lower))
            || FAILED (SafeArrayGetUBound (values, 1, &upper)) || upper - lower + 1 != 4)
            return false;

        double* data = nullptr;

        if (FAILED (SafeArrayAccessData (values, reinterpret_cast<void**> (&data))))
            return false;

        // The edges are rounded, not the size: left 10.4 and width 20.4 give 10 and lround(30.8) =
        // 31, where a rounded width would end at 30.
        const auto left = std::lround (data[0]);
        const auto top = std::lround (data[1]);
        box = { static_cast<int> (left),
                static_cast<int> (top),
                static_cast<int> (std::lround (data[0] + data[2])),
                static_cast<int> (std::lround (data[1] + data[3])) };
        // The array has to be unlocked before `read` goes out of scope, since VariantClear cannot
        // free a locked array.
        SafeArrayUnaccessData (values);
        return true;
    }

    /** The elements below the root of one control type; false when the search could not be
        made (`queried` false) or run. */
    bool findAllOfType (IUIAutomation& automation,
                        IUIAutomationElement& root,
                        int controlType,
                        std::vector<std::unique_ptr<ComReference<IUIAutomationElement>>>& found,
                        bool& queried)
    {
        // An integer VARIANT owns no memory, so this one needs no VariantClear.
        VARIANT type;
        VariantInit (&type);
        type.vt = VT_I4;
        type.lVal = controlType;
        ComReference<IUIAutomationCondition> condition;
        queried = SUCCEEDED (automation.CreatePropertyCondition (controlTypeProperty, type, condition.out()))
                  && condition;

        if (! queried)
            return false;

        ComReference<IUIAutomationElementArray> elements;

        if (FAILED (root.FindAll (descendantsScope, condition.get(), elements.out())) || ! elements)
            return false;

        int count = 0;

        if (FAILED (elements->get_Length (&count)))
            return false;

        for (int i = 0; i < count; ++i)
        {
            // Each reference has its own heap object, so the vector can grow without moving it,
            // and raw pointers taken from it stay valid while the vector holds it.
            auto element = std::make_unique<ComReference<IUIAutomationElement>>();

            // An element that cannot be fetched is skipped, so `found` may end up shorter than
            // `count`. No match at all still counts as success.
            if (SUCCEEDED (elements->GetElement (i, element->out())) && *element)
                found.push_back (std::move (element));
        }

        return true;
    }

    struct JuceChildSearch
    {
        // In screen coordinates, to match GetWindowRect.
        POINT point{};
        HWND best = nullptr;
        LONGLONG bestArea = 0;
    };

    /** The smallest visible JUCE window holding the point; the last one met wins a tie. */
    BOOL CALLBACK findJuceChild (HWND window, LPARAM search)
    {
        auto& state = *reinterpret_cast<JuceChildSearch*> (search);
        wchar_t name[64] = {};
        RECT r{};

        if (! IsWindowVisible (window) || GetClassNameW (window, name, 63) == 0
            || wcsncmp (name, L"JUCE_", 5) != 0 || ! GetWindowRect (window, &r))
            return TRUE;

        // Right and bottom edges are exclusive, so a point on the border between two adjoining
        // windows belongs to just one of them.
        if (state.point.x < r.left || state.point.x >= r.right || state.point.y < r.top
            || state.point.y >= r.bottom)
            return TRUE;

        // Widened before the multiplication, so that the product is not computed in 32 bits.
        const auto area = static_cast<LONGLONG> (r.right - r.left) * (r.bottom - r.top);

        // The null test lets the first match in; `bestArea` starts at 0 and would otherwise turn
        // every real window away.
        if (state.best == nullptr || area <= state.bestArea)
        {
            state.best = window;
            state.bestArea = area;
        }

        return TRUE;
    }

    // SendInput addresses no window: the key goes to whatever has the keyboard focus. So the
    // caller checks the foreground window before each key.
    bool sendRoleKey (bool release)
    {
        INPUT key{};
        key.type = INPUT_KEYBOARD;
        key.ki.wVk = VK_RIGHT;
        key.ki.dwFlags = release ? KEYEVENTF_KEYUP : 0;
        return SendInput (1, &key, sizeof (INPUT)) == 1;
    }

    /** Steps the lane's role selector to its role with Right-arrow keys while VocAlign keeps
        the keyboard, reading the selector's value after each key. */
    bool selectVocAlignTrackRole (HWND editor, IUIAutomationElement& selector, int lane, juce::String& error)
    {
        juce::String value;
        readText (selector, valueProperty, value);

        // The role is already set, so neither the focus nor a key is needed.
        if (value == trackRoleTarget (lane))
            return true;

        // Judged before the focus is moved, so an unexpected role, or a value that could not be
        // read, ends here without a key being sent.
        if (! isRoleOnTheWay (value, lane))
        {
            error = "the current track role is not in the measured role selector";
            return false;
        }

        if (FAILED (selector.SetFocus()))
        {
            error = "the track-role selector could not receive focus";
            return false;
        }

        for (int step = 0; step < maximumRoleSteps; ++step)
        {
            // Checked again at each step because the user can switch windows between keys.
            // Comparing root owners lets a popup owned by the same main window still count as
            // VocAlign.
            if (! IsWindow (editor)
                || GetAncestor (GetForegroundWindow(), GA_ROOTOWNER) != GetAncestor (editor, GA_ROOTOWNER))
            {
                error = "VocAlign lost focus before the track role could be selected";
                return false;
            }

            // The release is sent even when the press failed, and both results are tested only
            // afterwards, so that an early return cannot leave the key held down.
            const auto pressed = sendRoleKey (false);
            Sleep (roleKeyDownMs);
            const auto released = sendRoleKey (true);
            Sleep (roleKeyUpMs);

            if (! pressed || ! released)
            {
                error = "Windows did not deliver the track-role key";
                return false;
            }

            // Starts as the old value, so a failed read looks like no change and the polling goes
            // on.
            auto next = value;

            // Waits for the value to change, reading at 0, 20, up to 240 ms: at most 13 reads. A
            // quick change ends the wait early.
            for (DWORD waited = 0; waited <= roleSettleLimitMs; waited += rolePollMs)
            {
                readText (selector, valueProperty, next);

                if (next != value)
                    break;

                Sleep (rolePollMs);
            }

            switch (judgeRoleStep (value, next, lane))
            {
                case RoleStep::reached:
                    return true;
                case RoleStep::stuck:
                    error = "track role did not advance to the requested role: " + next;
                    return false;
                case RoleStep::keepGoing:
                    break;
            }

            value = next;
        }

        // Reached when `maximumRoleSteps` keys were sent and the target role was still not read
        // back.
        error = "track role did not verify after bounded navigation";
        return false;
    }

    /** The lookup's search, with the system's UI Automation object. The apartment is the
        caller's. */
    bool findCaptureControls (VocAlign7Lookup& lookup)
    {
        ComReference<IUIAutomation> automation;

        if (FAILED (CoCreateInstance (automationClass,
                                      nullptr,
                                      CLSCTX_INPROC_SERVER,
                                      automationInterface,
                                      reinterpret_cast<void**> (automation.out())))
            || ! automation)
        {
            lookup.error = "UI Automation is unavailable";
            return false;
        }

        AccessibleCaptureFound found;
        const auto ok = findAccessibleCaptureControls (
            *automation.get(), lookup.editor, lookup.lane, found, lookup.error);
        // Copied on failure too: `invoked` must reach the lookup when Capture was pressed but the
        // role was not confirmed.
        lookup.child = found.child;
        lookup.point = found.point;
        lookup.invoked = found.invoked;
        return ok;
    }
    // Body of the worker thread. It takes the shared pointer by value, so the lookup outlives a
    // reset or replacement of `currentLookup`.
    void runLookup (std::shared_ptr<VocAlign7Lookup> lookup)
    {
        const auto entered = CoInitializeEx (nullptr, COINIT_APARTMENTTHREADED);

        // RPC_E_CHANGED_MODE means that COM is already running on this thread in another mode, so
        // the search can still be made.
        if (FAILED (entered) && entered != RPC_E_CHANGED_MODE)
            lookup->error = "UI Automation could not initialize";
        else
            lookup->success = findCaptureControls (*lookup);

        // Only a successful CoInitializeEx may be balanced. The UI Automation references are local
        // to the search and are gone by now.
        if (SUCCEEDED (entered))
            CoUninitialize();

        // Must stay the last write to the lookup: the release pairs with the acquire in
        // requestAccessibleCaptureLookup and makes the other fields visible there.
        lookup->done.store (true, std::memory_order_release);
    }

    // Meant to be called repeatedly. The first call starts the worker and returns false as
    // pending, later calls do the same until `done`, and then one call hands out the result. After
    // a success the slot is empty, so the next call starts a new lookup and invokes Capture again.
    bool requestAccessibleCaptureLookup (HWND editor, int lane, juce::String& error)
    {
        const std::scoped_lock guard (lookupLock);

        if (currentLookup != nullptr && currentLookup->editor == editor && currentLookup->lane == lane)
        {
            if (! currentLookup->done.load (std::memory_order_acquire))
            {
                error = "accessible Capture lookup is pending";
                return false;
            }

            // Keeps the lookup alive for the lines below once the slot is reset.
            const auto lookup = currentLookup;

            // A failure after an invoked Capture stays current, so that the lane is not invoked twice.
            if (lookup->success || ! lookup->invoked)
                currentLookup.reset();

            error = lookup->error;
            // The child may have been destroyed since the worker found it, so it must still exist
            // inside this editor.
            return lookup->success && IsWindow (lookup->child) && IsChild (editor, lookup->child);
        }

        auto lookup = std::make_shared<VocAlign7Lookup>();
        lookup->editor = editor;
        lookup->lane = lane;
        currentLookup = lookup;

        try
        {
            // Nobody joins the worker, so the message thread never waits for it; the shared
            // pointer is what keeps its data alive.
            std::thread (runLookup, lookup).detach();
        }
        catch (...)
        {
            // Without the reset the slot would hold a lookup that never gets done, and later calls
            // for this lane would report it as pending.
            currentLookup.reset();
            error = "accessible Capture worker could not start";
            return false;
        }

        error = "accessible Capture lookup is pending";
        return false;
    }

    //==============================================================================
    class WindowsCaptureAutomation final : public CaptureAutomation
    {
    public:
        bool isPluginDialogOpen() override { return dialogOpen(); }

        // True means different things: for VocAlign 7 that Capture was invoked and the role read
        // back, for VocAlign 6 only that the press was begun. For VocAlign 7, false also covers a
        // lookup still running, so the caller has to ask again; `note` gives the reason.
        bool
        pressPluginCaptureControl (void* editorWindow, int lane, bool vocAlign7, juce::String& note) override
        {
            const auto editor = static_cast<HWND> (editorWindow);

            if (dialogOpen())
            {
                note = "Blocked Capture: a VocAlign dialog is open.";
                return false;
            }

            if (! isUsableWindow (editor))
            {
                note = "No visible VocAlign window; Capture was not pressed.";
                return false;
            }

            if (vocAlign7)
            {
                juce::String error;

                if (requestAccessibleCaptureLookup (editor, lane, error))
                {
                    note = "VocAlign 7 Capture was invoked and " + laneWord (lane)
                           + " role was verified in the editor.";
                    return true;
                }

                note = "VocAlign 7 Capture/role assignment is not verified (" + error + "); "
                       + laneWord (lane) + " needs manual checking.";
                return false;
            }

            return pressVocAlign6 (editor, lane, note);
        }

    private:
        // Returns once the mouse move is posted; button-down and button-up follow from timers,
        // after the note has been written.
        static bool pressVocAlign6 (HWND editor, int lane, juce::String& note)
        {
            const auto buttons = describeChildWindows (editor);
            juce::String reason;
            const HWND button = findCaptureButton (editor, lane, reason);
            const auto usable = [] (HWND window)
            { return isUsableWindow (window) && IsWindowEnabled (window); };

            if (button != nullptr && ! usable (button))
                reason = "the button is disabled";

            if (button == nullptr || ! usable (button))
            {
                note = "VocAlign's Capture buttons are not in the measured layout (" + reason + "); Capture "
                       + laneWord (lane) + " was not pressed. Buttons:" + buttons;
                return false;
            }

            RECT client{};
            GetClientRect (button, &client);
            // The centre of the button in its own client coordinates, x in the low word and y in
            // the high word: a 60x20 button gives (30,10), which is 10 * 65536 + 30 = 655390.
            const auto position = MAKELPARAM ((client.right / 2) & 0xffff, (client.bottom / 2) & 0xffff);

            if (! usable (button))
            {
                note =
                    "VocAlign Capture target disappeared; Capture " + laneWord (lane) + " was not pressed.";
                return false;
            }

            PostMessageW (button, WM_MOUSEMOVE, 0, position);
            // The delay runs on a timer so that the message thread stays free. The callbacks hold
            // only copied values, not this object.
            juce::Timer::callAfterDelay (pressStepMs,
                                         [button, position, usable]
                                         {
                                             // The button can be closed, hidden or disabled during
                                             // the delay; the press is then dropped before its
                                             // button-down.
                                             if (! usable (button))
                                                 return;

                                             PostMessageW (button, WM_LBUTTONDOWN, MK_LBUTTON, position);
                                             juce::Timer::callAfterDelay (
                                                 pressStepMs,
                                                 [button, position]
                                                 {
                                                     // Asks only that the window exists: a button that
                                                     // became disabled or hidden on the button-down still
                                                     // has to get its release.
                                                     if (IsWindow (button))
                                                         PostMessageW (button, WM_LBUTTONUP, 0, position);
                                                 });
                                         });
            note = "Posted Capture " + laneWord (lane) + " to VocAlign 6 control "
                   + juce::String (GetDlgCtrlID (button)) + ". Buttons:" + buttons;
            return true;
        }
    };
} // namespace

// Everything that can be checked is checked before Invoke: the Capture button, its child window,
// the role selector and the Invoke pattern. A failure up to there leaves the plug-in unpressed;
// after it, `found.invoked` tells the caller that Capture was triggered. It sleeps and waits for
// the plug-in's answers, so it belongs on the worker thread.
bool findAccessibleCaptureControls (uia::IUIAutomation& automation,
                                    HWND editor,
                                    int lane,
                                    AccessibleCaptureFound& found,
                                    juce::String& error)
{
    using namespace uia;
    ComReference<IUIAutomationElement> root;

    if (FAILED (automation.ElementFromHandle (editor, root.out())) || ! root)
    {
        error = "the editor has no accessible root";
        return false;
    }

    std::vector<std::unique_ptr<ComReference<IUIAutomationElement>>> buttons;
    bool queried = false;

    if (! findAllOfType (automation, *root.get(), buttonControlType, buttons, queried))
    {
        error = queried ? "accessible buttons could not be enumerated"
                        : "accessible buttons could not be queried";
        return false;
    }

    RECT editorRect{};

    if (! GetWindowRect (editor, &editorRect))
    {
        error = "no editor bounds";
        return false;
    }

    const ScreenBox editorBox{ editorRect.left, editorRect.top, editorRect.right, editorRect.bottom };

    if (editorBox.width() <= 0 || editorBox.height() <= 0)
    {
        error = "invalid editor bounds";
        return false;
    }

    // Borrowed pointers, valid while `buttons` lives. The same index in `captureBoxes` belongs to
    // the same button.
    std::vector<IUIAutomationElement*> captures;
    std::vector<ScreenBox> captureBoxes;

    for (const auto& button : buttons)
    {
        juce::String name;

        // Only the exact name counts; a button whose name cannot be read is passed over.
        if (! readText (*button->get(), nameProperty, name) || name != "Capture")
            continue;

        bool enabled = false, offscreen = true;
        ScreenBox box;

        // One unusable Capture button fails the whole lookup, even if it belongs to the other
        // lane, so the choice by position is never made from an incomplete set.
        if (! readFlag (*button->get(), isEnabledProperty, enabled)
            || ! readFlag (*button->get(), isOffscreenProperty, offscreen)
            || ! readBounds (*button->get(), box) || ! enabled || offscreen)
        {
            error = "a Capture button is disabled or hidden";
            return false;
        }

        captures.push_back (button->get());
        captureBoxes.push_back (box);
    }

    const auto index = pickAccessibleCapture (editorBox, captureBoxes, lane, error);

    if (index < 0)
        return false;

    const auto& button = captureBoxes[static_cast<size_t> (index)];
    JuceChildSearch search;
    // The centre of the button on the screen: edges 100 and 160 give x = 130.
    search.point = { (button.left + button.right) / 2, (button.top + button.bottom) / 2 };
    EnumChildWindows (editor, findJuceChild, reinterpret_cast<LPARAM> (&search));

    if (search.best == nullptr)
    {
        error = "no JUCE editor child contains the Capture button";
        return false;
    }

    // ScreenToClient overwrites its argument, so a copy is converted.
    POINT inChild = search.point;
    RECT client{};

    if (! ScreenToClient (search.best, &inChild) || ! GetClientRect (search.best, &client)
        || inChild.x < client.left || inChild.x >= client.right || inChild.y < client.top
        || inChild.y >= client.bottom)
    {
        error = "Capture point is outside the JUCE editor child";
        return false;
    }

    found.child = search.best;
    found.point = MAKELPARAM (inChild.x & 0xffff, inChild.y & 0xffff);

    std::vector<std::unique_ptr<ComReference<IUIAutomationElement>>> boxes;

    if (! findAllOfType (automation, *root.get(), comboBoxControlType, boxes, queried))
    {
        error = "track-role selectors could not be queried";
        return false;
    }

    std::vector<IUIAutomationElement*> selectors;
    std::vector<ScreenBox> selectorBoxes;

    for (const auto& box : boxes)
    {
        ScreenBox bounds;

        // A selector without readable bounds is skipped rather than failing the lookup. Both
        // vectors grow together, so the chosen index fits both.
        if (readBounds (*box->get(), bounds))
        {
            selectors.push_back (box->get());
            selectorBoxes.push_back (bounds);
        }
    }

    // Chosen before Invoke, so that a lane without a recognisable selector does not get its
    // Capture pressed.
    const auto selectorIndex = pickRoleSelector (editorBox, selectorBoxes, captureBoxes, lane, error);

    if (selectorIndex < 0)
        return false;

    ComReference<IUIAutomationInvokePattern> invoke;

    if (FAILED (captures[static_cast<size_t> (index)]->GetCurrentPatternAs (
            invokePattern, invokePatternInterface, reinterpret_cast<void**> (invoke.out())))
        || ! invoke)
    {
        error = "the Capture button has no Invoke action";
        return false;
    }

    if (FAILED (invoke->Invoke()))
    {
        error = "VocAlign rejected the Capture action";
        return false;
    }

    // Set at once after the successful Invoke, before anything else can fail:
    // requestAccessibleCaptureLookup relies on it to avoid a second Capture.
    found.invoked = true;
    // Gives the plug-in 250 ms to react before its role selector is read; only the worker thread
    // sleeps.
    Sleep (afterInvokeMs);

    if (! IsWindow (editor)
        || ! selectVocAlignTrackRole (editor, *selectors[static_cast<size_t> (selectorIndex)], lane, error))
    {
        // A closed editor skips the role selection and leaves no text of its own, so it is
        // supplied here.
        if (error.isEmpty())
            error = "VocAlign closed during track-role assignment";

        return false;
    }

    return true;
}

std::unique_ptr<CaptureAutomation> makeCaptureAutomation()
{
    return std::make_unique<WindowsCaptureAutomation>();
}
} // namespace orvantide::platform
