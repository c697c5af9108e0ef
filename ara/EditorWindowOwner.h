#pragma once

#include "ara/EditorBar.h"

#include <functional>
#include <memory>

namespace orvantide::ara
{
/** What the KIVO editor window asks of the host that opened it. [message thread] */
class EditorWindowOwner
{
public:
    virtual std::unique_ptr<EditorBar> makeEditorBar() = 0;
    /** The bar's state from the engine, completed with Live's playing and looping flags. */
    virtual EditorBarState editorBarState() = 0;
    /** Where the host sends "refresh the bar"; an empty function when the window goes. */
    virtual void setEditorBarRefresh (std::function<void()> refresh) = 0;

    virtual void editorBarBackToStart() = 0;
    virtual void editorBarPlay() = 0;
    virtual void editorBarLoop() = 0;
    virtual void editorBarOriginalSwitch (bool original) = 0;
    /** False when nobody takes the Apply action. */
    virtual bool editorBarApply() = 0;

    /** The editor stopped resizing itself. */
    virtual void editorSettled() = 0;
    /** The user pressed the window's close button. */
    virtual void editorWindowCloseButton() = 0;

protected:
    ~EditorWindowOwner() = default;
};
} // namespace orvantide::ara
