#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace orvantide::ui
{
/** A framed section with an optional header band and divider lines; it takes no clicks, so
    the controls placed over it stay reachable. [message thread] */
class PanelFrame : public juce::Component
{
public:
    PanelFrame();

    /** 0 draws no header band. */
    void setHeaderHeight (int height);
    void setRowDividers (std::vector<int> ys);
    void setColumnDividers (std::vector<int> xs);

    void paint (juce::Graphics&) override;

private:
    int headerHeight = 0;
    std::vector<int> rowDividers, columnDividers;
};
} // namespace orvantide::ui
