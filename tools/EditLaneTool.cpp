// Opens one KIVO lane region, resets its header and prints the region's fields, so that the
// layout can be checked from a shell:
//
//   orv_lane_tool [--base NAME] [--generation G] [--keep] LANE
//
// --keep prints the fields as they are, without resetting the header.

#include "edit/lanes/SharedRegion.h"
#include "shared/EditLaneRegion.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
using namespace orvantide;

// Returns the exit code as well as printing, so that main can leave with `return usage()`. A
// region that cannot be opened gives 1 instead.
int usage()
{
    std::fprintf (stderr, "usage: orv_lane_tool [--base NAME] [--generation G] [--keep] LANE (0 to 7)\n");
    return 64;
}

// Base 0 lets the prefix choose the base: "16" and "0x10" both give 16, while "010" gives 8. The
// two end tests refuse text without digits and text with a tail, such as "7x". The value is
// overwritten even when the result is false.
bool parseNumber (const char* text, std::uint64_t& value)
{
    char* end = nullptr;
    value = std::strtoull (text, &end, 0);
    return end != text && *end == '\0';
}

// Reads the number from its highest byte down and always gives eight characters:
// 0x4142430000000001 becomes "ABC" followed by five dots.
std::string magicText (std::uint64_t magic)
{
    std::string text;

    for (int shift = 56; shift >= 0; shift -= 8)
    {
        const auto ch = static_cast<char> ((magic >> shift) & 0xFF);
        // Bytes from 0x80 up fail one of the two tests whether char is signed or not, so they
        // print as dots too.
        text += (ch >= 0x20 && ch < 0x7F) ? ch : '.';
    }

    return text;
}

// The region must be open, since its view is read as the layout without a check. The session block
// is copied once and its lines print from that copy, while the transport, lease and tempo fields
// are read from the region as each line is printed.
void printFields (const edit::SharedRegion& region, int lane)
{
    const auto& layout = *static_cast<const shared::EditLaneRegionLayout*> (region.view());
    const auto session = layout.session;
    const auto render = shared::readLaneRenderBlock (region.view());

    std::printf ("lane %d\n", lane);
    std::printf ("region name %s\n", region.name().c_str());
    std::printf ("object name %s\n", shared::sharedRegionObjectName (region.name()).c_str());
    std::printf ("size %zu\n", shared::laneRegionBytes);
    std::printf ("magic 0x%016" PRIX64 " %s\n", layout.magic, magicText (layout.magic).c_str());
    std::printf ("layout version %" PRIu32 "\n", layout.layoutVersion);
    std::printf ("ready %" PRIu32 "\n", layout.ready);
    // The verdict is only printed. The remaining fields follow even when it is "no", so that a bad
    // header can still be inspected.
    std::printf ("valid %s\n", shared::isLaneRegionValid (region.view()) ? "yes" : "no");
    std::printf ("transport sequence %" PRIu32 "\n", layout.transport.sequence);
    std::printf ("transport version %" PRIu32 "\n", layout.transport.version);
    std::printf ("session version %" PRIu32 "\n", session.version);
    std::printf ("session generation %" PRIu64 "\n", session.generation);
    std::printf ("session state %" PRIu32 " %s\n",
                 session.sessionState,
                 shared::editSessionStateText (session.sessionState));
    std::printf ("heartbeat %" PRIu64 "\n", session.heartbeat);
    std::printf ("engaged %" PRIu32 "\n", session.engaged);
    std::printf ("main release 0x%08" PRIX32 "\n", session.mainRelease);
    std::printf ("lane index %" PRIu32 " of %" PRIu32 "\n", session.laneIndex, session.laneCount);
    std::printf ("clip ranges %" PRIu32 "\n", session.clipRangeCount);
    std::printf ("render epoch %" PRIu32 "\n", render.renderEpoch);
    std::printf ("render generation %" PRIu64 "\n", render.renderGeneration);
    std::printf ("render origin %" PRId64 "\n", render.renderOrigin);
    std::printf ("channels %" PRIu32 "\n", render.channels);
    std::printf ("render rate %.1f\n", render.renderRate);
    std::printf ("frames complete %" PRIu64 "\n", render.framesComplete);
    std::printf ("write head %" PRIu64 "\n", render.writeHead);
    std::printf ("restarting %" PRIu32 "\n", render.restarting);
    std::printf ("lease token %" PRIu64 "\n", layout.lease.token);
    std::printf ("instance counter %" PRIu64 "\n", layout.lease.instanceCounter);
    std::printf ("tempo map version %" PRIu32 "\n", layout.tempo.version);
    std::printf ("tempo pieces %" PRIu32 "\n", layout.tempo.pieceCount);
}
} // namespace

int main (int argc, char** argv)
{
    std::string base = shared::laneRegionBaseName;
    std::uint64_t generation = 0;
    bool keep = false;
    // -1 means that no lane was given yet; the loop uses it to refuse a second lane and the check
    // after the loop to refuse none.
    int lane = -1;

    for (int i = 1; i < argc; ++i)
    {
        const std::string argument = argv[i];

        if (argument == "--base" && i + 1 < argc)
            base = argv[++i];
        else if (argument == "--generation" && i + 1 < argc)
        {
            if (! parseNumber (argv[++i], generation))
                return usage();
        }
        else if (argument == "--keep")
            keep = true;
        else
        {
            std::uint64_t value = 0;

            // The range is tested on the 64-bit value, before the cast to int could cut it down.
            // "-1" is refused here as well, because strtoull wraps it to the largest value. An
            // unknown flag, or --base without a value, also ends here and fails as a number.
            if (lane >= 0 || ! parseNumber (argv[i], value)
                || value >= std::uint64_t (shared::laneRegionCount))
                return usage();

            lane = static_cast<int> (value);
        }
    }

    if (lane < 0)
        return usage();

    // printFields reads through this object's view, so it has to stay open until the printing is
    // done.
    edit::SharedRegion region;

    if (! region.open (shared::laneRegionName (base, lane)))
    {
        std::fprintf (stderr, "could not open lane %d: %s\n", lane, region.lastError().c_str());
        return 1;
    }

    // The reset comes before the printing, so the output shows the header as the reset left it.
    // The generation is used only here and has no effect together with --keep.
    if (! keep)
        region.resetHeader (generation);

    printFields (region, lane);
    std::fflush (stdout);
    return 0;
}
