#pragma once

#include "ara/EditorBar.h"
#include "edit/bar/EditTransportBar.h"

namespace orvantide::edit
{
/** The program's bar for the KIVO editor window, as the ARA host's editor holder asks for it
    (EditAraHost::setEditorBarFactory): the transport bar, filling the component, with the
    holder's handlers passed through. [message thread] */
class EditorTransportBar final : public ara::EditorBar
{
public:
    explicit EditorTransportBar (ui::Theme& programTheme);

    void setState (const ara::EditorBarState& state) override;
    bool isLightTheme() const override { return EditTransportBar::isLightTheme(); }
    void resized() override { bar.setBounds (getLocalBounds()); }

    /** What the bar shows for the holder's state: its apply field carries the apply state
        (1 applying, 2 reverting, 3 applied, 4 nothing to apply) and 0 means ready when
        Apply is enabled, else nothing to apply. */
    static TransportBarState toBarState (const ara::EditorBarState& state);

    EditTransportBar& transportBar() { return bar; }

private:
    EditTransportBar bar;
};
} // namespace orvantide::edit
