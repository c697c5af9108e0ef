#pragma once

namespace orvantide::panel
{
    /** The host of the floating KIVO and TELVA panels over Live. The main window makes it once
        (MainWindow::startPanelHost) and deletes it first when it shuts down; this outline shows
        no panel yet. [message thread] */
    class PanelHost
    {
    public:
        PanelHost();
        ~PanelHost();
    };
}
