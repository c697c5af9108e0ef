// The capture automation of the Windows build. The aligner's editor is hosted in our own aligner
// window, so every window touched here belongs to this process. VocAlign 6 gets posted mouse
// messages on its Capture button, found by the geometry of its lane column; VocAlign 7 gets its
// accessible Capture button invoked and its track-role selector stepped to the lane's role, on a
// worker thread of its own in a single-threaded COM apartment, which the message thread polls.
#include "platform/CaptureAutomation.h"

#include <juce_events/juce_events.h>

#include <windows.h>

#include <objbase.h>
#include <uiautomation.h>

#include <atomic>
#include <mutex>
#include <thread>

namespace orvantide::platform
{
    namespace
    {
        constexpr int pressStepMs = 80;
        constexpr int roleSteps = 3;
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

                candidates.push_back ({ r.left,
                                        r.top,
                                        r.right,
                                        r.bottom,
                                        GetDlgCtrlID (child),
                                        static_cast<int> (kept.size()) });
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

        template <typename Interface>
        struct Released
        {
            Interface* p = nullptr;
            ~Released()
            {
                if (p != nullptr)
                    p->Release();
            }
            Interface** operator&() { return &p; }
            Interface* operator->() const { return p; }
        };

        juce::String readValue (IUIAutomationElement* selector)
        {
            Released<IUIAutomationValuePattern> value;

            if (FAILED (selector->GetCurrentPatternAs (UIA_ValuePatternId,
                                                       __uuidof(IUIAutomationValuePattern),
                                                       reinterpret_cast<void**> (&value)))
                || value.p == nullptr)
                return {};

            BSTR text = nullptr;

            if (FAILED (value->get_CurrentValue (&text)) || text == nullptr)
                return {};

            juce::String result (text);
            SysFreeString (text);
            return result;
        }

        bool sendKey (WORD key, bool up)
        {
            INPUT input{};
            input.type = INPUT_KEYBOARD;
            input.ki.wVk = key;
            input.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
            return SendInput (1, &input, sizeof (INPUT)) == 1;
        }

        bool
        selectVocAlignTrackRole (HWND editor, IUIAutomationElement* selector, int lane, juce::String& error)
        {
            const juce::String target = lane == 0 ? "Guide (Guide)" : "Dub track (Guide)";
            const auto passable = [lane] (const juce::String& role)
            { return role == "No assignment" || (lane != 0 && role == "Guide (Dub)"); };
            auto value = readValue (selector);

            if (value == target)
                return true;

            if (! passable (value))
            {
                error = "the current track role is not in the measured role selector";
                return false;
            }

            if (FAILED (selector->SetFocus()))
            {
                error = "the track-role selector could not receive focus";
                return false;
            }

            for (int step = 0; step < roleSteps; ++step)
            {
                if (! IsWindow (editor)
                    || GetAncestor (GetForegroundWindow(), GA_ROOTOWNER)
                           != GetAncestor (editor, GA_ROOTOWNER))
                {
                    error = "VocAlign lost focus before the track role could be selected";
                    return false;
                }

                const bool down = sendKey (VK_RIGHT, false);
                Sleep (40);
                const bool up = sendKey (VK_RIGHT, true);
                Sleep (80);

                if (! down || ! up)
                {
                    error = "Windows did not deliver the track-role key";
                    return false;
                }

                auto next = readValue (selector);

                for (int waited = 0; next == value && waited < 250; waited += 20)
                {
                    Sleep (20);
                    next = readValue (selector);
                }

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

        struct JuceChildSearch
        {
            POINT point{};
            HWND best = nullptr;
            long long bestArea = 0;
        };

        BOOL CALLBACK findJuceChild (HWND window, LPARAM param)
        {
            auto& search = *reinterpret_cast<JuceChildSearch*> (param);
            wchar_t name[64] = {};
            GetClassNameW (window, name, 63);
            RECT r{};

            if (IsWindowVisible (window) && wcsncmp (name, L"JUCE_", 5) == 0 && GetWindowRect (window, &r)
                && search.point.x >= r.left && search.point.x < r.right && search.point.y >= r.top
                && search.point.y < r.bottom)
            {
                const auto area = static_cast<long long> (r.right - r.left) * (r.bottom - r.top);

                if (search.best == nullptr || area <= search.bestArea)
                {
                    search.best = window;
                    search.bestArea = area;
                }
            }

            return TRUE;
        }

        bool findAll (IUIAutomation* automation,
                      IUIAutomationElement* root,
                      long controlType,
                      IUIAutomationElementArray** found)
        {
            VARIANT type{};
            type.vt = VT_I4;
            type.lVal = controlType;
            Released<IUIAutomationCondition> condition;

            if (FAILED (automation->CreatePropertyCondition (UIA_ControlTypePropertyId, type, &condition)))
                return false;

            return SUCCEEDED (root->FindAll (TreeScope_Descendants, condition.p, found)) && *found != nullptr;
        }

        bool findCaptureControls (VocAlign7Lookup& lookup)
        {
            auto& error = lookup.error;
            const HWND editor = lookup.editor;
            Released<IUIAutomation> automation;

            if (FAILED (CoCreateInstance (__uuidof(CUIAutomation),
                                          nullptr,
                                          CLSCTX_INPROC_SERVER,
                                          __uuidof(IUIAutomation),
                                          reinterpret_cast<void**> (&automation))))
            {
                error = "UI Automation is unavailable";
                return false;
            }

            Released<IUIAutomationElement> root;

            if (FAILED (automation->ElementFromHandle (editor, &root)) || root.p == nullptr)
            {
                error = "the editor has no accessible root";
                return false;
            }

            Released<IUIAutomationElementArray> buttons;

            if (! findAll (automation.p, root.p, UIA_ButtonControlTypeId, &buttons))
            {
                error = "accessible buttons could not be enumerated";
                return false;
            }

            RECT editorRect{};

            if (! GetWindowRect (editor, &editorRect))
            {
                error = "no editor bounds";
                return false;
            }

            const int W = editorRect.right - editorRect.left;
            const int H = editorRect.bottom - editorRect.top;

            if (W <= 0 || H <= 0)
            {
                error = "invalid editor bounds";
                return false;
            }

            struct Capture
            {
                IUIAutomationElement* element;
                RECT r;
            };

            std::vector<Capture> captures;
            int count = 0;
            buttons->get_Length (&count);
            bool unusable = false;

            for (int i = 0; i < count; ++i)
            {
                IUIAutomationElement* element = nullptr;

                if (FAILED (buttons->GetElement (i, &element)) || element == nullptr)
                    continue;

                BSTR name = nullptr;
                const bool isCapture = SUCCEEDED (element->get_CurrentName (&name)) && name != nullptr
                                       && juce::String (name) == "Capture";
                SysFreeString (name);

                if (! isCapture)
                {
                    element->Release();
                    continue;
                }

                BOOL enabled = FALSE, offscreen = TRUE;
                RECT r{};

                if (FAILED (element->get_CurrentIsEnabled (&enabled))
                    || FAILED (element->get_CurrentIsOffscreen (&offscreen))
                    || FAILED (element->get_CurrentBoundingRectangle (&r)) || ! enabled || offscreen)
                    unusable = true;

                captures.push_back ({ element, r });
            }

            const auto releaseAll = [&captures]
            {
                for (auto& capture : captures)
                    capture.element->Release();
            };

            const auto failWith = [&] (const juce::String& text)
            {
                error = text;
                releaseAll();
                return false;
            };

            if (unusable)
                return failWith ("a Capture button is disabled or hidden");

            if (captures.size() != 2)
                return failWith (juce::String (static_cast<int> (captures.size()))
                                 + " accessible Capture buttons, not 2");

            std::sort (captures.begin(),
                       captures.end(),
                       [] (const auto& a, const auto& b) { return a.r.top < b.r.top; });

            for (const auto& capture : captures)
            {
                const auto& r = capture.r;
                const int w = r.right - r.left;
                const int h = r.bottom - r.top;

                if (! inside (editorRect, r) || w < W / 25 || w > W / 3 || h < 8 || h > H / 8
                    || r.left - editorRect.left > W / 3)
                    return failWith ("Capture bounds are outside the measured lane column");
            }

            if (captures[0].r.bottom >= captures[1].r.top || captures[1].r.top - captures[0].r.top < H / 10)
                return failWith ("Guide and Dub Capture buttons are not in separate lanes");

            const auto& chosen = captures[lookup.lane == 0 ? 0 : 1];
            JuceChildSearch search;
            search.point = { (chosen.r.left + chosen.r.right) / 2, (chosen.r.top + chosen.r.bottom) / 2 };
            EnumChildWindows (editor, findJuceChild, reinterpret_cast<LPARAM> (&search));

            if (search.best == nullptr)
                return failWith ("no JUCE editor child contains the Capture button");

            POINT client = search.point;
            RECT clientArea{};
            ScreenToClient (search.best, &client);
            GetClientRect (search.best, &clientArea);

            if (! PtInRect (&clientArea, client))
                return failWith ("Capture point is outside the JUCE editor child");

            lookup.child = search.best;
            lookup.point = MAKELPARAM (client.x, client.y);

            Released<IUIAutomationElementArray> boxes;

            if (! findAll (automation.p, root.p, UIA_ComboBoxControlTypeId, &boxes))
                return failWith ("track-role selectors could not be queried");

            struct Selector
            {
                IUIAutomationElement* element;
                RECT r;
            };

            std::vector<Selector> selectors;
            int boxCount = 0;
            boxes->get_Length (&boxCount);

            for (int i = 0; i < boxCount; ++i)
            {
                IUIAutomationElement* element = nullptr;
                RECT r{};

                if (FAILED (boxes->GetElement (i, &element)) || element == nullptr)
                    continue;

                if (SUCCEEDED (element->get_CurrentBoundingRectangle (&r)) && r.left >= editorRect.left
                    && r.right <= editorRect.left + W / 3 && r.top >= editorRect.top
                    && r.bottom <= editorRect.bottom)
                    selectors.push_back ({ element, r });
                else
                    element->Release();
            }

            const auto releaseSelectors = [&selectors]
            {
                for (auto& selector : selectors)
                    selector.element->Release();
            };

            std::sort (selectors.begin(),
                       selectors.end(),
                       [] (const auto& a, const auto& b) { return a.r.top < b.r.top; });

            if (selectors.size() != 2 || selectors[0].r.top < captures[0].r.top
                || selectors[1].r.top < captures[1].r.top)
            {
                const auto text = juce::String (static_cast<int> (selectors.size()))
                                  + " track-role selectors did not match the Capture lanes";
                releaseSelectors();
                return failWith (text);
            }

            Released<IUIAutomationInvokePattern> invoke;

            if (FAILED (chosen.element->GetCurrentPatternAs (UIA_InvokePatternId,
                                                             __uuidof(IUIAutomationInvokePattern),
                                                             reinterpret_cast<void**> (&invoke)))
                || invoke.p == nullptr)
            {
                releaseSelectors();
                return failWith ("the Capture button has no Invoke action");
            }

            if (FAILED (invoke->Invoke()))
            {
                releaseSelectors();
                return failWith ("VocAlign rejected the Capture action");
            }

            lookup.invoked = true;
            Sleep (250);
            bool ok = IsWindow (editor)
                      && selectVocAlignTrackRole (
                          editor, selectors[lookup.lane == 0 ? 0 : 1].element, lookup.lane, error);

            if (! ok && error.isEmpty())
                error = "VocAlign closed during track-role assignment";

            releaseSelectors();
            releaseAll();
            return ok;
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

            bool
            pressCaptureControl (void* editorWindow, int lane, bool vocAlign7, juce::String& note) override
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
                    note = "VocAlign's Capture buttons are not in the measured layout (" + reason
                           + "); Capture " + laneWord (lane) + " was not pressed. Buttons:" + buttons;
                    return false;
                }

                RECT client{};
                GetClientRect (button, &client);
                const auto position = MAKELPARAM ((client.right / 2) & 0xffff, (client.bottom / 2) & 0xffff);

                if (! usable (button))
                {
                    note = "VocAlign Capture target disappeared; Capture " + laneWord (lane)
                           + " was not pressed.";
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
