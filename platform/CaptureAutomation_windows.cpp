// The capture automation of the Windows build. The aligner's editor is hosted in our own aligner
// window, so every window touched here belongs to this process. VocAlign 6 gets posted mouse
// messages on its Capture button, found by the geometry of its lane column; VocAlign 7 is looked
// up on a worker thread of its own in a single-threaded COM apartment, which the message thread
// polls, one lookup per editor and lane.
#include "platform/CaptureAutomation.h"

#include <juce_events/juce_events.h>

#include <windows.h>

#include <objbase.h>

#include <atomic>
#include <mutex>
#include <thread>

namespace orvantide::platform
{
namespace
{
    constexpr int pressStepMs = 80;
    const wchar_t* const dialogClass = L"#32770";

    juce::String laneWord (int lane) { return lane == 0 ? "Guide" : "Dub"; }

    bool isUsableWindow (HWND window)
    {
        return window != nullptr && IsWindow (window) && IsWindowVisible (window);
    }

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

    bool dialogOpen()
    {
        bool found = false;
        EnumWindows (findDialog, reinterpret_cast<LPARAM> (&found));
        return found;
    }

    struct ChildScan
    {
        RECT editor{};
        std::vector<HWND> windows;
    };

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

            if (! isCaptureButtonShape (w, h, W) || H <= 0)
                continue;

            text << " " << GetDlgCtrlID (child) << "@x" << (r.left - scan.editor.left) * 100 / W << ",y"
                 << (r.top - scan.editor.top) * 100 / H << ",w" << w * 100 / W << "," << w << "x" << h
                 << "px";

            if (! inside (scan.editor, r))
                text << ",outside";

            if (! IsWindowEnabled (child))
                text << ",disabled";
        }

        return text.isEmpty() ? " (none)" : text;
    }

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

            if (r.left < scan.editor.left || r.left > scan.editor.left + W / 10 || r.top < scan.editor.top
                || r.right > scan.editor.right || r.bottom > scan.editor.bottom)
                continue;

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
        HWND editor = nullptr;
        int lane = 0;
        std::atomic<bool> done{ false };
        HWND child = nullptr;
        LPARAM point = 0;
        juce::String error;
        bool success = false;
        bool invoked = false;
    };

    std::mutex lookupLock;
    std::shared_ptr<VocAlign7Lookup> currentLookup;

    /** The accessible search of the editor for the lane's Capture button and role selector.
        The UI Automation client interfaces are not in this tool chain's headers, so the
        search answers that it cannot run, and the capture sequence reports the lane for the
        user to press. [worker thread] */
    bool findCaptureControls (VocAlign7Lookup& lookup)
    {
        lookup.error = "UI Automation is unavailable";
        return false;
    }

    void runLookup (std::shared_ptr<VocAlign7Lookup> lookup)
    {
        const auto entered = CoInitializeEx (nullptr, COINIT_APARTMENTTHREADED);

        if (FAILED (entered) && entered != RPC_E_CHANGED_MODE)
            lookup->error = "UI Automation could not initialize";
        else
            lookup->success = findCaptureControls (*lookup);

        if (SUCCEEDED (entered))
            CoUninitialize();

        lookup->done.store (true, std::memory_order_release);
    }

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

            const auto lookup = currentLookup;

            // A failure after an invoked Capture stays current, so that the lane is not invoked twice.
            if (lookup->success || ! lookup->invoked)
                currentLookup.reset();

            error = lookup->error;
            return lookup->success && IsWindow (lookup->child) && IsChild (editor, lookup->child);
        }

        auto lookup = std::make_shared<VocAlign7Lookup>();
        lookup->editor = editor;
        lookup->lane = lane;
        currentLookup = lookup;

        try
        {
            std::thread (runLookup, lookup).detach();
        }
        catch (...)
        {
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

        bool pressCaptureControl (void* editorWindow, int lane, bool vocAlign7, juce::String& note) override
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
            const auto position = MAKELPARAM ((client.right / 2) & 0xffff, (client.bottom / 2) & 0xffff);

            if (! usable (button))
            {
                note =
                    "VocAlign Capture target disappeared; Capture " + laneWord (lane) + " was not pressed.";
                return false;
            }

            PostMessageW (button, WM_MOUSEMOVE, 0, position);
            juce::Timer::callAfterDelay (pressStepMs,
                                         [button, position, usable]
                                         {
                                             if (! usable (button))
                                                 return;

                                             PostMessageW (button, WM_LBUTTONDOWN, MK_LBUTTON, position);
                                             juce::Timer::callAfterDelay (
                                                 pressStepMs,
                                                 [button, position]
                                                 {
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

std::unique_ptr<CaptureAutomation> makeCaptureAutomation()
{
    return std::make_unique<WindowsCaptureAutomation>();
}
} // namespace orvantide::platform
