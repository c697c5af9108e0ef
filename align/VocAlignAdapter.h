#pragma once

namespace orvantide::align
{
    /** The aligner adapter that drives VocAlign and Sync Vx for TELVA. The main window makes one
        when it is built and has it close its ARA document and destroy its plug-in as the last step
        of shutting down; this outline hosts no plug-in yet. [message thread] */
    class VocAlignAdapter
    {
    public:
        VocAlignAdapter();
        ~VocAlignAdapter();

        /** Cancels what is under way, drops unapplied results, closes the ARA document and
            destroys the plug-in. */
        void closeDocumentAndPlugin();
    };
}
