// The few UI Automation client interfaces the capture automation calls, declared here because
// this tool chain's headers do not declare them. Each interface lists its methods in the order
// of its vtable up to the last one called; a method listed but not called is only there to keep
// the slots in place. Identifiers and numbers are those Windows publishes for UI Automation.
#pragma once

#include <windows.h>

#include <oleauto.h>
#include <unknwn.h>

namespace orvantide::platform::uia
{
// Named ahead of its definition because the element array hands out elements while the element's
// own searches hand out arrays, so neither could be declared first without the other's name.
struct IUIAutomationElement;

/** A search condition; its own methods are never called. */
struct IUIAutomationCondition : public IUnknown
{
};

// What FindAll gives back. A caller reads the length and then asks for indexes from 0 to one below
// it; each element handed out comes with its own reference, to be released apart from the array's.
struct IUIAutomationElementArray : public IUnknown
{
    // The first slot after the three that IUnknown brings (QueryInterface, AddRef, Release), so it
    // is slot 3 counted from 0.
    virtual HRESULT STDMETHODCALLTYPE get_Length (int* length) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetElement (int index, IUIAutomationElement** element) = 0;
};

// One node of the user interface tree. A call through this type is compiled to a slot number, so
// inserting, dropping or moving a line would send the calls after it to other functions. A further
// method may only be added at the end, as the next one of the published vtable.
struct IUIAutomationElement : public IUnknown
{
    virtual HRESULT STDMETHODCALLTYPE SetFocus() = 0;
    virtual HRESULT STDMETHODCALLTYPE GetRuntimeId (SAFEARRAY** runtimeId) = 0;
    // A search without a match still reports success and leaves a null element, so the caller has
    // to test the pointer as well as the result code.
    virtual HRESULT STDMETHODCALLTYPE FindFirst (int scope,
                                                 IUIAutomationCondition* condition,
                                                 IUIAutomationElement** found) = 0;
    // With descendantsScope the search covers the children, their children and so on, but not the
    // element it is called on.
    virtual HRESULT STDMETHODCALLTYPE FindAll (int scope,
                                               IUIAutomationCondition* condition,
                                               IUIAutomationElementArray** found) = 0;
    // The cache request is typed as plain IUnknown: the slot needs a parameter of pointer size in
    // that place, and no method of the request is declared here.
    virtual HRESULT STDMETHODCALLTYPE FindFirstBuildCache (int scope,
                                                           IUIAutomationCondition* condition,
                                                           IUnknown* cacheRequest,
                                                           IUIAutomationElement** found) = 0;
    virtual HRESULT STDMETHODCALLTYPE FindAllBuildCache (int scope,
                                                         IUIAutomationCondition* condition,
                                                         IUnknown* cacheRequest,
                                                         IUIAutomationElementArray** found) = 0;
    virtual HRESULT STDMETHODCALLTYPE BuildUpdatedCache (IUnknown* cacheRequest,
                                                         IUIAutomationElement** updated) = 0;
    // The call fills the variant and the caller must clear it: a text value such as the name
    // arrives as a BSTR that the variant owns.
    virtual HRESULT STDMETHODCALLTYPE GetCurrentPropertyValue (int propertyId, VARIANT* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetCurrentPropertyValueEx (int propertyId,
                                                                 BOOL ignoreDefault,
                                                                 VARIANT* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetCachedPropertyValue (int propertyId, VARIANT* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetCachedPropertyValueEx (int propertyId,
                                                                BOOL ignoreDefault,
                                                                VARIANT* value) = 0;
    // Slot 14, the last one declared. The pattern number and the interface identifier have to name
    // the same pattern, as invokePattern and invokePatternInterface do. An element without the
    // pattern has no pointer to give, so the pointer is tested before use.
    virtual HRESULT STDMETHODCALLTYPE GetCurrentPatternAs (int patternId, REFIID iid, void** pattern) = 0;
};

struct IUIAutomationInvokePattern : public IUnknown
{
    // Triggers the control's one action, such as the press of a button, without moving the mouse.
    virtual HRESULT STDMETHODCALLTYPE Invoke() = 0;
};

// The entry point: created from automationClass and asked for as automationInterface, on a thread
// where COM is initialised. Elements to start from and conditions to search with both come from
// here. The slot rule of the element interface holds here too.
struct IUIAutomation : public IUnknown
{
    // Two different pointers can stand for the same element on screen, so comparing the pointers
    // themselves does not settle whether they are the same.
    virtual HRESULT STDMETHODCALLTYPE CompareElements (IUIAutomationElement* first,
                                                       IUIAutomationElement* second,
                                                       BOOL* same) = 0;
    virtual HRESULT STDMETHODCALLTYPE CompareRuntimeIds (SAFEARRAY* first, SAFEARRAY* second, BOOL* same) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetRootElement (IUIAutomationElement** root) = 0;
    // Starts a search at one window, which keeps it far smaller than a search from the root
    // element, the whole desktop.
    virtual HRESULT STDMETHODCALLTYPE ElementFromHandle (HWND window, IUIAutomationElement** element) = 0;
    virtual HRESULT STDMETHODCALLTYPE ElementFromPoint (POINT point, IUIAutomationElement** element) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetFocusedElement (IUIAutomationElement** element) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetRootElementBuildCache (IUnknown* cacheRequest,
                                                                IUIAutomationElement** root) = 0;
    virtual HRESULT STDMETHODCALLTYPE ElementFromHandleBuildCache (HWND window,
                                                                   IUnknown* cacheRequest,
                                                                   IUIAutomationElement** element) = 0;
    virtual HRESULT STDMETHODCALLTYPE ElementFromPointBuildCache (POINT point,
                                                                  IUnknown* cacheRequest,
                                                                  IUIAutomationElement** element) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetFocusedElementBuildCache (IUnknown* cacheRequest,
                                                                   IUIAutomationElement** element) = 0;
    virtual HRESULT STDMETHODCALLTYPE CreateTreeWalker (IUIAutomationCondition* condition,
                                                        IUnknown** walker) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_ControlViewWalker (IUnknown** walker) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_ContentViewWalker (IUnknown** walker) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_RawViewWalker (IUnknown** walker) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_RawViewCondition (IUIAutomationCondition** condition) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_ControlViewCondition (IUIAutomationCondition** condition) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_ContentViewCondition (IUIAutomationCondition** condition) = 0;
    virtual HRESULT STDMETHODCALLTYPE CreateCacheRequest (IUnknown** cacheRequest) = 0;
    // A condition that matches each element, for a search that wants all of them in its scope.
    virtual HRESULT STDMETHODCALLTYPE CreateTrueCondition (IUIAutomationCondition** condition) = 0;
    virtual HRESULT STDMETHODCALLTYPE CreateFalseCondition (IUIAutomationCondition** condition) = 0;
    // Slot 23, the last one declared. The variant goes in by value and its type must suit the
    // property: a 32-bit integer for controlTypeProperty, a BSTR for nameProperty.
    virtual HRESULT STDMETHODCALLTYPE CreatePropertyCondition (int propertyId,
                                                               VARIANT value,
                                                               IUIAutomationCondition** condition) = 0;
};

// The automation object and the interfaces asked of it.
inline constexpr CLSID automationClass = { 0xff48dba4,
                                           0x60ef,
                                           0x4201,
                                           { 0xaa, 0x87, 0x54, 0x10, 0x3e, 0xef, 0x59, 0x4e } };
// Has to be the identifier of the interface declared above as IUIAutomation: the object returns a
// bare pointer, and nothing checks that its vtable fits the type it is cast to.
inline constexpr IID automationInterface = { 0x30cbe57d,
                                             0xd9d0,
                                             0x452a,
                                             { 0xab, 0x13, 0x7a, 0xc5, 0xac, 0x48, 0x25, 0xee } };
// Passed to GetCurrentPatternAs together with invokePattern.
inline constexpr IID invokePatternInterface = { 0xfb377fbe,
                                                0x8ea6,
                                                0x46d5,
                                                { 0x9c, 0x73, 0x64, 0x99, 0x64, 0x2d, 0x30, 0x59 } };

// Search scope, properties, control types and patterns.
inline constexpr int descendantsScope = 4;
// The value is an array of four doubles, left, top, width and height, and not a RECT with right
// and bottom edges.
inline constexpr int boundingRectangleProperty = 30001;
// The value is an integer, one of the control type numbers such as buttonControlType.
inline constexpr int controlTypeProperty = 30003;
inline constexpr int nameProperty = 30005;
// A boolean variant holds -1 for true, so it is compared with VARIANT_FALSE or VARIANT_TRUE and
// not with 1.
inline constexpr int isEnabledProperty = 30010;
inline constexpr int isOffscreenProperty = 30022;
// The text a control holds, as opposed to its name, readable as a property without asking for a
// pattern first.
inline constexpr int valueProperty = 30045;
inline constexpr int buttonControlType = 50000;
inline constexpr int comboBoxControlType = 50003;
inline constexpr int invokePattern = 10000;

/** Holds one reference to a COM object and lets it go when it goes. */
template <typename Interface>
class ComReference
{
public:
    ComReference() = default;
    ~ComReference() { reset(); }
    // Two holders of one pointer would each release the single reference. Declaring the copies as
    // deleted also leaves the class without moves, so a holder stays where it was made and is
    // passed by reference.
    ComReference (const ComReference&) = delete;
    ComReference& operator= (const ComReference&) = delete;

    void reset()
    {
        // The test lets an empty holder be reset, which happens in each first call of out() and in
        // the destructor after an earlier reset.
        if (object != nullptr)
            object->Release();

        // Without this the destructor or the next reset would release the same reference a second
        // time.
        object = nullptr;
    }

    /** For a call that hands back a new reference. */
    Interface** out()
    {
        // The old reference goes first, or the callee would overwrite the pointer and leak it. It
        // also means a failed call that writes nothing leaves the holder empty. Do not pass get()
        // and out() of one holder to the same call: the object may be released before it is used.
        reset();
        return &object;
    }

    // A borrowed pointer: the holder keeps the reference, and the pointer is good only until the
    // next reset() or out().
    Interface* get() const { return object; }
    Interface* operator->() const { return object; }
    explicit operator bool() const { return object != nullptr; }

private:
    Interface* object = nullptr;
};
} // namespace orvantide::platform::uia
