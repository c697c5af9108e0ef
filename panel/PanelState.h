#pragma once

#include "panel/PanelTheme.h"
#include "panel/TransportSample.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <vector>

namespace orvantide::panel
{
/** The two floating panels. The wire words are "edit" and "align". */
enum class Product : int32_t
{
    edit = 0,
    align = 1
};

/** "edit" or "align". */
const char* productWord (Product product);
/** "KIVO" or "TELVA". */
const char* productName (Product product);
/** The product a wire word names; false for any other word. */
bool productFromWord (const juce::String& word, Product& product);

/** Live's theme colours as the panels keep them; the defaults hold until Live sends some. */
using LiveColours = LiveTheme;

bool sameLiveColours (const LiveColours& a, const LiveColours& b);

/** The palette the panels derive from Live's colours. */
struct LivePalette
{
    bool light = false;
    juce::uint32 surface = 0;
    juce::uint32 controlSurface = 0;
    juce::uint32 text = 0;
    juce::uint32 secondaryText = 0;
    juce::uint32 divider = 0;
    juce::uint32 strongText = 0;
    juce::uint32 cardBackground = 0;
    juce::uint32 okText = 0;
    juce::uint32 okMark = 0;
    juce::uint32 warnText = 0;
    juce::uint32 warnMark = 0;

    bool operator== (const LivePalette&) const = default;
};

/** What one panel reports about its product: the last state code and its text, or a problem. */
struct ProductStatus
{
    bool problemShown = false;
    juce::String code;
    juce::String text;
    /** Never decreases except through a newer problem report. */
    int64_t attempt = 0;
    /** The action the problem offers; empty without a problem. */
    juce::String action;

    bool operator== (const ProductStatus&) const = default;
};

struct PlayheadRow
{
    double position = 0.0;
    bool known = false;
};

/** The KIVO playhead, as fractions of the panel's content width. */
struct Playhead
{
    bool visible = false;
    double position = 0.0;
    bool positionKnown = false;
    std::vector<PlayheadRow> rows;

    /** A position counts only where it is known. */
    bool operator== (const Playhead& other) const;
};

/** Link with Live: 0 never connected since start, 1 connected, 2 lost. */
enum ConnectionState : int32_t
{
    neverConnected = 0,
    connected = 1,
    connectionLost = 2
};

/** The one record both floating panels draw their shared parts from. Changed only through
    reducePanelState. [message thread] */
struct PanelState
{
    int32_t connection = neverConnected;
    LiveColours liveColours;
    bool liveThemeKnown = false;
    LivePalette livePalette;
    bool reduceMotion = false;
    ProductStatus editStatus;
    ProductStatus alignStatus;
    Playhead playhead;
    int32_t clipCounts[3]{};
    std::vector<TrackCount> trackCounts;
    /** Raised by one for every part a reducer step changed. */
    uint64_t revision = 0;

    PanelState();

    const ProductStatus& status (Product product) const;
    ProductStatus& status (Product product);

    bool operator== (const PanelState& other) const;
};

/** One change to the panel state. */
struct PanelEvent
{
    enum Kind : uint8_t
    {
        connection = 0,
        liveTheme = 1,
        reduceMotion = 2,
        productState = 3,
        clearProblem = 4,
        transport = 5
    };

    uint8_t kind = connection;
    bool flag = false;
    LiveColours colours;
    Product product = Product::edit;
    juce::String code, text, action;
    int64_t attempt = 0;
    TransportSample sample;

    static PanelEvent connectionChanged (bool connectedNow);
    static PanelEvent theme (const LiveColours& colours);
    static PanelEvent motion (bool reduce);
    static PanelEvent state (Product product,
                             const juce::String& code,
                             const juce::String& text,
                             int64_t attempt,
                             const juce::String& action);
    static PanelEvent clear (Product product);
    static PanelEvent transportSample (const TransportSample& sample);
};

/** The state after one event; a null event gives the old state. Pure. [message thread] */
PanelState reducePanelState (PanelState old, const PanelEvent* event);

/** Pure. */
LivePalette deriveLivePalette (const LiveColours& colours);

/** Where the KIVO playhead stands for a transport sample. Pure. */
Playhead playheadFromSample (const TransportSample& sample);
} // namespace orvantide::panel
