#include "platform/LiveWindowAccess.h"

namespace orvantide::platform
{
namespace
{
    /** Live does not run on Linux: there is never a window to read or a command to post. */
    class NoLiveWindowAccess final : public ILiveWindowAccess
    {
    public:
        LiveWindowSet findLiveWindows() override { return {}; }
        EditMenuReading readEditMenu (const LiveWindow&) override { return {}; }
        std::string processExecutableName (uint32_t) override { return {}; }
        uint64_t processStartTime (uint32_t) override { return 0; }
        bool ownsForegroundWindow (uint32_t) override { return false; }
        bool postMenuCommand (const LiveWindow&, uint32_t) override { return false; }
    };
} // namespace

ILiveWindowAccess& systemLiveWindowAccess()
{
    static NoLiveWindowAccess access;
    return access;
}
} // namespace orvantide::platform
