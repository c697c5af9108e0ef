// VocAlign 7's accessible search against a UI Automation object of the test's own (wine offers
// none): its elements answer the properties, searches and Invoke that the search asks of an
// aligner's editor, in real windows of this process. The role selectors already show their
// lanes' roles or one the search must refuse, so no key is sent.

#include "platform/AccessibleCaptureLookup_windows.h"
#include "platform/CaptureAutomation.h"

#include <gtest/gtest.h>

#include "support/MessageLoop.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

using namespace orvantide::platform;
using namespace orvantide::platform::uia;

namespace
{
/** The fakes live as long as the test; their reference counts are not kept. */
template <typename Interface>
struct Unowned : public Interface
{
    // The requested id is not examined, so a fake may only be queried for the interface it derives
    // from. No reference is counted for the pointer handed out.
    HRESULT STDMETHODCALLTYPE QueryInterface (REFIID, void** out) override
    {
        *out = this;
        return S_OK;
    }
    // The constant count means a Release from a smart pointer in the search frees nothing. Each
    // fake is owned by the fixture or by a unique_ptr inside another fake, and has to outlive the
    // search that uses it.
    ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
};

// Carries the one value a search compares. FindAll casts its condition to this type without a
// check, so conditions must come from FakeAutomation::CreatePropertyCondition.
struct FakeCondition final : public Unowned<IUIAutomationCondition>
{
    explicit FakeCondition (int type)
        : controlType (type)
    {
    }
    int controlType;
};

struct FakeElement;

struct FakeArray final : public Unowned<IUIAutomationElementArray>
{
    HRESULT STDMETHODCALLTYPE get_Length (int* length) override
    {
        *length = static_cast<int> (elements.size());
        return S_OK;
    }
    // Defined after FakeElement, because turning a FakeElement pointer into an interface pointer
    // needs the complete type.
    HRESULT STDMETHODCALLTYPE GetElement (int index, IUIAutomationElement** element) override;

    std::vector<FakeElement*> elements;
};

// Pressing only raises the count, from which the tests read which lane's button was pressed and
// how often. It changes no role and no window.
struct FakeInvoke final : public Unowned<IUIAutomationInvokePattern>
{
    HRESULT STDMETHODCALLTYPE Invoke() override
    {
        ++count;
        return S_OK;
    }
    int count = 0;
};

// One type stands for the root, the buttons and the selectors; controlType decides which searches
// find it and whether it can be invoked.
struct FakeElement final : public Unowned<IUIAutomationElement>
{
    FakeElement (int type, juce::String elementName, ScreenBox where)
        : controlType (type)
        , name (std::move (elementName))
        , bounds (where)
    {
    }

    // Reports success without moving the keyboard focus. The test that needs real keys focuses the
    // JUCE window itself.
    HRESULT STDMETHODCALLTYPE SetFocus() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE GetRuntimeId (SAFEARRAY**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE FindFirst (int, IUIAutomationCondition*, IUIAutomationElement**) override
    {
        return E_NOTIMPL;
    }
    // Looks one level deep although the scope asks for descendants, so a test has to hang its
    // controls directly on the element searched. Matches keep the order of children, and no match
    // gives an array of length 0 with S_OK, not an error.
    HRESULT STDMETHODCALLTYPE FindAll (int scope,
                                       IUIAutomationCondition* condition,
                                       IUIAutomationElementArray** found) override
    {
        if (scope != descendantsScope)
            return E_INVALIDARG;

        auto array = std::make_unique<FakeArray>();

        for (auto* child : children)
            if (child->controlType == static_cast<FakeCondition*> (condition)->controlType)
                array->elements.push_back (child);

        *found = array.get();
        // The element keeps the array because the caller's Release does not delete it. Moving the
        // unique_ptr leaves the array where it is, so the pointer taken just before stays valid as
        // long as this element lives.
        arrays.push_back (std::move (array));
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE FindFirstBuildCache (int,
                                                   IUIAutomationCondition*,
                                                   IUnknown*,
                                                   IUIAutomationElement**) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE FindAllBuildCache (int,
                                                 IUIAutomationCondition*,
                                                 IUnknown*,
                                                 IUIAutomationElementArray**) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE BuildUpdatedCache (IUnknown*, IUIAutomationElement**) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetCurrentPropertyValue (int property, VARIANT* value) override
    {
        // Done before the property is looked at, so that a refused property still leaves an empty
        // VARIANT which the caller can clear.
        VariantInit (value);

        if (property == nameProperty || property == valueProperty)
        {
            value->vt = VT_BSTR;
            // Each call allocates a new string that passes to the caller with the VARIANT. The
            // temporary juce::String lives until the end of this statement, long enough for
            // SysAllocString to copy from it.
            value->bstrVal =
                SysAllocString ((property == nameProperty ? name : currentRole()).toWideCharPointer());
        }
        else if (property == isEnabledProperty || property == isOffscreenProperty)
        {
            value->vt = VT_BOOL;
            // No element is ever offscreen here; a test makes a control unusable through enabled
            // alone. VARIANT_TRUE is -1, so a plain C++ true would not be the same value.
            value->boolVal = (property == isEnabledProperty ? enabled : false) ? VARIANT_TRUE : VARIANT_FALSE;
        }
        else if (property == boundingRectangleProperty)
        {
            // UI Automation gives a rectangle as four doubles: left, top, width and height, not
            // right and bottom. With the window at (60, 60) the Guide's Capture button, placed at
            // offset (20, 60), answers 80, 120, 100, 24.
            auto* edges = SafeArrayCreateVector (VT_R8, 0, 4);
            double* data = nullptr;
            SafeArrayAccessData (edges, reinterpret_cast<void**> (&data));
            data[0] = bounds.left;
            data[1] = bounds.top;
            data[2] = bounds.width();
            data[3] = bounds.height();
            // Access locks the array, and a locked array cannot be destroyed, so the lock has to
            // be gone before the caller gets the array and clears it.
            SafeArrayUnaccessData (edges);
            value->vt = VT_ARRAY | VT_R8;
            value->parray = edges;
        }
        else
        {
            return E_INVALIDARG;
        }

        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetCurrentPropertyValueEx (int, BOOL, VARIANT*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetCachedPropertyValue (int, VARIANT*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetCachedPropertyValueEx (int, BOOL, VARIANT*) override { return E_NOTIMPL; }
    // Only buttons can be invoked; a role selector answers E_NOINTERFACE. The pattern is a member
    // of the element, so its count belongs to that button alone.
    HRESULT STDMETHODCALLTYPE GetCurrentPatternAs (int pattern, REFIID, void** out) override
    {
        if (pattern != invokePattern || controlType != buttonControlType)
            return E_NOINTERFACE;

        *out = &invoke;
        return S_OK;
    }

    /** The role a selector shows; a key in the editor's window may change it. [any thread] */
    juce::String currentRole() const
    {
        // In the stepping test a worker reads the role while the window procedure changes it on
        // the test's thread. The copy returned is made while the lock is held.
        const std::scoped_lock guard (roleLock);
        return role;
    }

    void setRole (const juce::String& newRole)
    {
        const std::scoped_lock guard (roleLock);
        role = newRole;
    }

    int controlType;
    juce::String name;
    ScreenBox bounds;
    bool enabled = true;
    mutable std::mutex roleLock;
    juce::String role;
    FakeInvoke invoke;
    // Borrowed pointers: the fixture owns the controls, and a test may replace this list between
    // searches to take controls away.
    std::vector<FakeElement*> children;
    std::vector<std::unique_ptr<FakeArray>> arrays;
};

// An index outside the array throws from at() instead of reading past the end. The element stays
// owned by the fixture.
HRESULT FakeArray::GetElement (int index, IUIAutomationElement** element)
{
    *element = elements.at (static_cast<size_t> (index));
    return S_OK;
}

struct FakeAutomation final : public Unowned<IUIAutomation>
{
    HRESULT STDMETHODCALLTYPE CompareElements (IUIAutomationElement*, IUIAutomationElement*, BOOL*) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE CompareRuntimeIds (SAFEARRAY*, SAFEARRAY*, BOOL*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetRootElement (IUIAutomationElement**) override { return E_NOTIMPL; }
    // Only the window stored in editor has a root element. A test sets that field to null to play
    // an editor without accessibility while the real window stays open.
    HRESULT STDMETHODCALLTYPE ElementFromHandle (HWND window, IUIAutomationElement** element) override
    {
        if (window != editor)
            return E_INVALIDARG;

        *element = &root;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE ElementFromPoint (POINT, IUIAutomationElement**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetFocusedElement (IUIAutomationElement**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetRootElementBuildCache (IUnknown*, IUIAutomationElement**) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE ElementFromHandleBuildCache (HWND, IUnknown*, IUIAutomationElement**) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE ElementFromPointBuildCache (POINT, IUnknown*, IUIAutomationElement**) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetFocusedElementBuildCache (IUnknown*, IUIAutomationElement**) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE CreateTreeWalker (IUIAutomationCondition*, IUnknown**) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE get_ControlViewWalker (IUnknown**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_ContentViewWalker (IUnknown**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_RawViewWalker (IUnknown**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_RawViewCondition (IUIAutomationCondition**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_ControlViewCondition (IUIAutomationCondition**) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE get_ContentViewCondition (IUIAutomationCondition**) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE CreateCacheRequest (IUnknown**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE CreateTrueCondition (IUIAutomationCondition**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE CreateFalseCondition (IUIAutomationCondition**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE CreatePropertyCondition (int property,
                                                       VARIANT value,
                                                       IUIAutomationCondition** condition) override
    {
        if (property != controlTypeProperty || value.vt != VT_I4)
            return E_INVALIDARG;

        // Held through unique_ptr so that growth of the vector moves the owners and not the
        // conditions; pointers handed out earlier remain valid through later searches.
        conditions.push_back (std::make_unique<FakeCondition> (value.lVal));
        *condition = conditions.back().get();
        return S_OK;
    }

    HWND editor = nullptr;
    FakeElement root{ 0, "editor", {} };
    std::vector<std::unique_ptr<FakeCondition>> conditions;
};

const wchar_t* const juceClass = L"JUCE_FakeAlignerEditor";

/** The Dub lane's selector as the editor's window steps it: each Right-arrow key moves it on. */
FakeElement* steppedSelector = nullptr;
// The order is the order of the steps: a key moves from one entry to the next, and the last entry
// is the Dub lane's wanted role.
const juce::StringArray dubRoles{ "No assignment", "Guide (Dub)", "Dub track (Guide)" };

// Runs on the thread that created the window, so keys are answered only while that thread handles
// messages. With no stepped selector set, the Right arrow gets the default handling like other
// messages.
LRESULT CALLBACK editorWindowProcedure (HWND window, UINT message, WPARAM key, LPARAM details)
{
    if (message == WM_KEYDOWN && key == VK_RIGHT && steppedSelector != nullptr)
    {
        // "No assignment" is at 0, so it steps to 1, "Guide (Dub)". The last role gives 3, which
        // is held at 2 and stays. A role not in the list gives -1 + 1 = 0 and starts from the
        // beginning.
        const auto next = dubRoles.indexOf (steppedSelector->currentRole()) + 1;
        steppedSelector->setRole (dubRoles[juce::jmin (next, dubRoles.size() - 1)]);
        return 0;
    }

    return DefWindowProcW (window, message, key, details);
}

// Builds a top-level window with a JUCE child filling it, and lays the fake controls over them in
// screen coordinates. The fakes are members, so each test starts with fresh counts, roles and
// bounds.
struct AccessibleCaptureLookup : public ::testing::Test
{
    void SetUp() override
    {
        WNDCLASSW windowClass{};
        windowClass.lpfnWndProc = editorWindowProcedure;
        windowClass.hInstance = GetModuleHandleW (nullptr);
        windowClass.lpszClassName = juceClass;
        // The class stays registered for the life of the process, so this call fails from the
        // second test on and the existing class is used. Whether the class is usable shows when
        // the child is created.
        RegisterClassW (&windowClass);

        // A popup without a frame has its client area at the window's own corner. The child at (0,
        // 0) therefore shares that corner, and the controls' offsets are also their positions in
        // the JUCE window.
        editor = CreateWindowExW (0,
                                  L"STATIC",
                                  L"Aligner",
                                  WS_POPUP | WS_VISIBLE,
                                  60,
                                  60,
                                  800,
                                  500,
                                  nullptr,
                                  nullptr,
                                  nullptr,
                                  nullptr);
        ASSERT_NE (editor, nullptr);
        juceChild = CreateWindowExW (0,
                                     juceClass,
                                     L"",
                                     WS_CHILD | WS_VISIBLE,
                                     0,
                                     0,
                                     800,
                                     500,
                                     editor,
                                     nullptr,
                                     windowClass.hInstance,
                                     nullptr);
        ASSERT_NE (juceChild, nullptr);
        RECT r{};
        GetWindowRect (editor, &r);
        // Read back from the window, since the position asked for need not be the one the desktop
        // gives.
        origin = { r.left, r.top };

        // Offsets become screen coordinates here, once per test. Running this twice on the same
        // elements would add the origin twice.
        for (auto* element : { &guideCapture, &dubCapture, &guideRole, &dubRole, &otherButton })
            element->bounds = { origin.x + element->bounds.left,
                                origin.y + element->bounds.top,
                                origin.x + element->bounds.right,
                                origin.y + element->bounds.bottom };

        automation.editor = editor;
        guideRole.setRole ("Guide (Guide)");
        dubRole.setRole ("Dub track (Guide)");
        // The Dub's button comes before the Guide's, and a button with another name is among them,
        // so neither list order nor control type alone leads to the right one.
        automation.root.children = { &dubCapture, &guideRole, &guideCapture, &dubRole, &otherButton };
    }

    void TearDown() override
    {
        // It points at a member of this fixture, so it must not outlast the test.
        steppedSelector = nullptr;

        // Destroying the editor destroys its JUCE child too, which is why the child is not
        // destroyed here.
        if (editor != nullptr)
            DestroyWindow (editor);
    }

    /** A control at an offset from the editor's top-left corner (made screen-wide in SetUp). */
    static ScreenBox at (int x, int y, int width, int height) { return { x, y, x + width, y + height }; }

    // Clears both results first, so what a test reads belongs to the latest search. When this runs
    // on a worker, the test may read found and error only after joining it.
    bool search (int lane)
    {
        found = {};
        error.clear();
        return findAccessibleCaptureControls (automation, editor, lane, found, error);
    }

    HWND editor = nullptr, juceChild = nullptr;
    POINT origin{};
    FakeAutomation automation;
    FakeElement guideCapture{ buttonControlType, "Capture", at (20, 60, 100, 24) };
    FakeElement dubCapture{ buttonControlType, "Capture", at (20, 240, 100, 24) };
    FakeElement guideRole{ comboBoxControlType, "Role", at (130, 60, 120, 24) };
    FakeElement dubRole{ comboBoxControlType, "Role", at (130, 240, 120, 24) };
    FakeElement otherButton{ buttonControlType, "Match", at (400, 60, 100, 24) };
    AccessibleCaptureFound found;
    juce::String error;
};
} // namespace

TEST_F (AccessibleCaptureLookup, EachLaneInvokesItsOwnCaptureAndKeepsARoleAlreadySet)
{
    ASSERT_TRUE (search (0)) << error;
    EXPECT_TRUE (found.invoked);
    EXPECT_EQ (guideCapture.invoke.count, 1);
    EXPECT_EQ (dubCapture.invoke.count, 0);
    EXPECT_EQ (found.child, juceChild);
    // x is 20 + 100 / 2 = 70 and y is 60 + 24 / 2 = 72, relative to the JUCE window and not to the
    // screen. The Dub's button at y 240 gives 252 below.
    EXPECT_EQ (found.point, MAKELPARAM (70, 72)) << "the Guide button's centre in the JUCE window";

    ASSERT_TRUE (search (3)) << error;
    EXPECT_EQ (dubCapture.invoke.count, 1) << "every Dub number presses the Dub lane";
    EXPECT_EQ (found.point, MAKELPARAM (70, 252));
}

TEST_F (AccessibleCaptureLookup, EditorsWithoutTheMeasuredControlsAreRefusedBeforeAnythingIsInvoked)
{
    automation.root.children = { &otherButton };
    EXPECT_FALSE (search (0));
    EXPECT_EQ (error, "0 accessible Capture buttons, not 2");

    automation.root.children = { &dubCapture, &guideRole, &guideCapture, &dubRole };
    // The Guide's button is disabled while the Dub's lane is asked for: both buttons have to be
    // usable, whichever lane is wanted.
    guideCapture.enabled = false;
    EXPECT_FALSE (search (1));
    EXPECT_EQ (error, "a Capture button is disabled or hidden");
    guideCapture.enabled = true;

    automation.root.children = { &dubCapture, &guideRole, &guideCapture };
    EXPECT_FALSE (search (1));
    EXPECT_EQ (error, "1 track-role selectors did not match the Capture lanes");

    automation.root.children = { &dubCapture, &guideRole, &guideCapture, &dubRole };
    // The accessible controls are all still present; what is gone is the window that the button's
    // point would refer to.
    DestroyWindow (juceChild);
    EXPECT_FALSE (search (0));
    EXPECT_EQ (error, "no JUCE editor child contains the Capture button");

    automation.editor = nullptr;
    EXPECT_FALSE (search (0));
    EXPECT_EQ (error, "the editor has no accessible root");

    EXPECT_FALSE (found.invoked);
    // The counts add up over all five refusals, whereas found was reset by the last search and
    // speaks for that one only.
    EXPECT_EQ (guideCapture.invoke.count + dubCapture.invoke.count, 0);
}

TEST_F (AccessibleCaptureLookup, ARoleOffTheWayIsRefusedAfterTheInvokeWithoutAKey)
{
    // This role leads to the Dub's role but not to the Guide's, so it is refused for lane 0. The
    // refusal comes after Capture was invoked, so a false result does not mean that nothing was
    // pressed.
    guideRole.setRole ("Guide (Dub)");
    EXPECT_FALSE (search (0));
    EXPECT_TRUE (found.invoked) << "the lookup keeps this lane's answer, so Capture is not pressed twice";
    EXPECT_EQ (error, "the current track role is not in the measured role selector");
    EXPECT_EQ (guideRole.currentRole(), "Guide (Dub)");
}

TEST_F (AccessibleCaptureLookup, TheDubsRoleIsSteppedWithRightArrowKeysWhileVocAlignHasTheKeyboard)
{
    // The search runs on a worker, as the lookup does, while this thread answers the keys.
    SetForegroundWindow (editor);
    SetFocus (juceChild);

    // Has to come before the worker is started, because the skip returns from the test and a
    // thread still joinable at that point would end the process.
    if (GetForegroundWindow() != editor)
        GTEST_SKIP() << "this display gives the test's window no keyboard";

    steppedSelector = &dubRole;
    dubRole.setRole ("No assignment");
    // Set by the worker after ok, to end the message loop. ok itself is a plain bool and is read
    // only after the join.
    std::atomic<bool> done{ false };
    bool ok = false;
    std::thread worker (
        [&]
        {
            ok = search (1);
            done = true;
        });
    // The windows belong to this thread, so it must keep handling messages or the arrow keys would
    // never reach the window procedure. The check is an EXPECT because an early return would skip
    // the join below.
    EXPECT_TRUE (orvtest::runMessageLoopUntil ([&done] { return done.load(); }, std::chrono::seconds (20)));
    worker.join();

    EXPECT_TRUE (ok) << error;
    EXPECT_EQ (dubRole.currentRole(), "Dub track (Guide)")
        << "two keys: through Guide (Dub) to the Dub's role";
    EXPECT_EQ (dubCapture.invoke.count, 1);
}
