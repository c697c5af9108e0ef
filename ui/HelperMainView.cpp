/*
 * Puts a fixed sidebar of navigation buttons beside seven page components and shows at most one of
 * them at a time. Data comes in through the set methods, which pass each model to its page and
 * mirror a short form of it in the sidebar as a dot, a count or the connection line. User actions
 * go the other way, from a page's callback through bindPages to a callback of this view. showPage
 * is the one place that changes the current page, and the mouse, the keyboard and the pages' own
 * links all end there. Colours are renewed together whenever the theme reports a change.
 */
#include "ui/HelperMainView.h"

#include "platform/DesktopOpen.h"
#include "ui/BuildSettings.h"
#include "ui/look/AbletonLookAndFeel.h"
#include "ui/look/Palette.h"
#include "ui/look/TextRoles.h"
#include "ui/look/Tones.h"
#include "ui/look/UiFonts.h"

#include <cmath>

namespace orvantide::ui
{
namespace
{
    // The column is followed by a border one pixel wide, so the pages start at x = 221. paint and
    // resized both rely on these values and must agree.
    constexpr int columnWidth = 220;
    constexpr int headerHeight = 64;
    constexpr int rowHeight = 36;

    struct NavEntry
    {
        int page;
        const char* label;
        int group; ///< -1 before the groups, else the heading's index
    };

    // The order here is both the order on screen and the order of the arrow keys. Entries of one
    // group must stand together, since resized places a heading whenever the group changes. A page
    // number may appear once only, because the buttons are stored by it.
    constexpr NavEntry navEntries[] = {
        { overview, "Overview", -1 },
        { alignActivity, "TELVA", 0 },
        { editActivity, "KIVO", 0 },
        { plugins, "Plug-Ins", 1 },
        { defaultPlugins, "Default Plug-Ins", 1 },
        { updates, "Updates", 1 },
        { troubleshooting, "Troubleshooting", 2 },
        { about, "About", 2 },
    };

    // Indexed by NavEntry::group. The constructor fills three headings by a fixed count, so
    // another group needs that loop and the heading array to grow as well.
    constexpr const char* groupNames[] = { "Products", "Settings", "Help" };

    /** The entry's line icon in a 16-unit box. */
    juce::Path navIcon (int page)
    {
        juce::Path p;
        // Starts a new sub-path for each line, so separate strokes are not joined. The icons are
        // meant for stroking; a lone line has no area to fill.
        auto line = [&p] (float x1, float y1, float x2, float y2)
        {
            p.startNewSubPath (x1, y1);
            p.lineTo (x2, y2);
        };
        switch (page)
        {
            case overview:
                for (auto [x, y] : { std::pair (1.75f, 1.75f),
                                     std::pair (9.25f, 1.75f),
                                     std::pair (1.75f, 9.25f),
                                     std::pair (9.25f, 9.25f) })
                    p.addRectangle (x, y, 5.0f, 5.0f);
                break;
            case alignActivity:
            {
                // Each row is x, top and bottom: { 2, 5, 7 } becomes a vertical line from (2, 5)
                // to (2, 7).
                const float bars[][3] = {
                    { 2, 5, 7 }, { 5, 3, 9 }, { 8, 4, 8 }, { 11, 2, 10 }, { 14, 5, 7 }
                };
                for (auto& b : bars)
                    line (b[0], b[1], b[0], b[2]);
                line (2, 12.5f, 14, 12.5f);
                break;
            }
            case editActivity:
            {
                const float bars[][3] = { { 2, 6, 10 }, { 5, 3, 13 }, { 8, 5, 11 } };
                for (auto& b : bars)
                    line (b[0], b[1], b[0], b[2]);
                p.startNewSubPath (10.5f, 12.5f);
                p.lineTo (14, 9);
                p.lineTo (15, 10);
                p.lineTo (11.5f, 13.5f);
                p.lineTo (10.5f, 13.5f);
                p.closeSubPath();
                break;
            }
            case plugins:
                line (5, 1.5f, 5, 5);
                line (11, 1.5f, 11, 5);
                p.startNewSubPath (3, 5);
                p.lineTo (13, 5);
                p.lineTo (13, 8.5f);
                p.quadraticTo (13, 13.5f, 8, 13.5f);
                p.quadraticTo (3, 13.5f, 3, 8.5f);
                p.closeSubPath();
                line (8, 13.5f, 8, 15);
                break;
            case defaultPlugins:
                for (auto y : { 4.0f, 8.0f, 12.0f })
                    line (1.5f, y, 14.5f, y);
                break;
            case updates:
                line (8, 1.5f, 8, 10);
                p.startNewSubPath (4.5f, 6.5f);
                p.lineTo (8, 10);
                p.lineTo (11.5f, 6.5f);
                line (2, 14.5f, 14, 14.5f);
                break;
            case troubleshooting:
                p.startNewSubPath (1, 8.5f);
                for (auto [x, y] : { std::pair (4.5f, 8.5f),
                                     std::pair (6.5f, 3.0f),
                                     std::pair (9.5f, 13.0f),
                                     std::pair (11.5f, 8.5f),
                                     std::pair (15.0f, 8.5f) })
                    p.lineTo (x, y);
                break;
            case about:
                p.addEllipse (1.5f, 1.5f, 13, 13);
                line (8, 7, 8, 11.5f);
                line (8, 4.5f, 8, 5);
                break;
            // An unknown page gives an empty path, which draws nothing.
            default:
                break;
        }
        return p;
    }
} // namespace

//==============================================================================
HelperMainView::NavButton::NavButton (int pageIndex, const juce::String& label)
    : juce::Button (label)
    , index (pageIndex)
{
    setButtonText (label);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    setWantsKeyboardFocus (true);
    // A click leaves the keyboard focus where it was, so clicking alone does not bring up the
    // focus ring. Focus still arrives by keyboard or by grabKeyboardFocus in keyPressed.
    setMouseClickGrabsKeyboardFocus (false);
    // The toggle state marks the shown page and is set by showPage, so the button must not flip it
    // by itself.
    setClickingTogglesState (false);
    setTitle (label);
}

// The text goes into the accessible title as well, because a coloured dot alone says nothing to a
// screen reader: "Updates" with "Update available" becomes "Updates, Update available". An empty
// text restores the plain label. setProblemCount writes the same title, so on one button the later
// call wins.
void HelperMainView::NavButton::setStatus (bool visible, int tone, const juce::String& text)
{
    statusVisible = visible;
    statusTone = tone;
    setTitle (text.isEmpty() ? getButtonText() : getButtonText() + ", " + text);
    setTooltip (text);
    repaint();
}

// Zero removes the badge and restores the plain title; 1 gives "Troubleshooting, 1 problem" and 2
// gives "Troubleshooting, 2 problems".
void HelperMainView::NavButton::setProblemCount (int count)
{
    problemCount = count;
    setTitle (count == 0
                  ? getButtonText()
                  : getButtonText() + ", " + juce::String (count) + (count == 1 ? " problem" : " problems"));
    repaint();
}

void HelperMainView::NavButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const auto& palette = paletteOf (*this);
    const auto bounds = getLocalBounds().toFloat();
    const bool on = getToggleState();
    if (on || highlighted || down)
    {
        g.setColour (palette.selectedBackground);
        g.fillRoundedRectangle (bounds, 2.0f);
    }
    if (hasKeyboardFocus (false))
    {
        g.setColour (palette.focusRing);
        g.drawRoundedRectangle (bounds.reduced (1.0f), 2.0f, 2.0f);
    }

    const auto content = on ? palette.textPrimary : palette.textSecondary;
    // Centres the 16-unit icon box vertically: in a row 36 high its top lies at (36 - 16) / 2 =
    // 10. The icon's coordinates are used as pixels, so moving it is enough and no scaling takes
    // place.
    const auto box = juce::Rectangle<float> (10.0f, (float) (getHeight() - 16) / 2.0f, 16.0f, 16.0f);
    auto icon = navIcon (index);
    icon.applyTransform (juce::AffineTransform::translation (box.getX(), box.getY()));
    g.setColour (content);
    g.strokePath (icon,
                  juce::PathStrokeType (1.5f, juce::PathStrokeType::mitered, juce::PathStrokeType::square));
    if (index == defaultPlugins)
    {
        // The slider knobs sit over their tracks: filled with the column's colour, then outlined.
        for (auto [x, y] : { std::pair (9.0f, 2.5f), std::pair (4.0f, 6.5f), std::pair (10.0f, 10.5f) })
        {
            // A knob 3 units high at y = 2.5 has its centre at 4, the height of the first track in
            // navIcon. The other two, at 6.5 and 10.5, meet the tracks at 8 and 12 in the same
            // way, so the two sets of numbers must change together.
            const juce::Rectangle<float> knob (box.getX() + x, box.getY() + y, 3.0f, 3.0f);
            g.setColour (palette.sidebarBackground);
            g.fillRect (knob);
            juce::Path outline;
            outline.addRectangle (knob);
            g.setColour (content);
            g.strokePath (
                outline,
                juce::PathStrokeType (1.5f, juce::PathStrokeType::mitered, juce::PathStrokeType::square));
        }
    }

    // The label gets what the marks leave over. A button 196 wide starts with 150 for text; a
    // status dot takes 7 and a gap of 8, leaving 135, and a problem badge would take 18 and 8
    // more. The marks must therefore be cut off before the label is drawn.
    auto text = juce::Rectangle<int> (36, 0, juce::jmax (0, getWidth() - 46), getHeight());
    if (statusVisible)
    {
        auto dot = text.removeFromRight (7).withSizeKeepingCentre (7, 7);
        g.setColour (toneColours (paletteOf (*this), (Tone) statusTone).text);
        g.fillEllipse (dot.toFloat());
        text.removeFromRight (8);
    }
    if (problemCount > 0)
    {
        const auto warning = toneColours (paletteOf (*this), Tone::warning);
        auto badge = text.removeFromRight (18).withSizeKeepingCentre (18, 18).toFloat();
        g.setColour (warning.fill);
        g.fillEllipse (badge);
        g.setColour (warning.outline);
        g.drawEllipse (badge.reduced (0.5f), 1.0f);
        g.setColour (warning.text);
        g.setFont (uiEyebrowFont());
        g.drawText (juce::String (problemCount), badge, juce::Justification::centred);
        text.removeFromRight (8);
    }
    g.setColour (content);
    g.setFont (on ? uiStrongFont() : uiLabelFont());
    g.drawText (getButtonText(), text, juce::Justification::centredLeft, true);
}

// Offers a label's full text as its tooltip, but only when the label is marked as one that
// shortens its text and the text really does not fit. Other components, and labels without the
// mark, get their usual tooltip.
juce::String HelperMainView::NameTooltipWindow::getTipFor (juce::Component& component)
{
    if (auto* label = dynamic_cast<juce::Label*> (&component))
    {
        if (label->getProperties()[properties::ellipsizes()])
        {
            const auto border = label->getBorderSize();
            const auto width = label->getFont().getStringWidthFloat (label->getText());
            // Compares with the width inside the border. With a label 100 wide and 5 of border on
            // each side, a text of 90 fits and gives no tip, while one of 91 gives the whole text.
            if (width <= (float) (label->getWidth() - border.getLeftAndRight()))
                return {};
            return label->getText();
        }
    }
    return juce::TooltipWindow::getTipFor (component);
}

//==============================================================================
HelperMainView::HelperMainView (Theme& themeToFollow, const LinkAddresses& addresses)
    : theme (themeToFollow)
    , diagnosticsPage (addresses)
    , aboutPage (addresses)
{
    // Paired with the removal in the destructor, since the theme is held by reference and keeps a
    // pointer to this view.
    theme.addAppearanceListener (this);
    setWantsKeyboardFocus (true);

    for (int i = 0; i < 3; ++i)
    {
        styleLabel (groupHeadings[i], uiEyebrowFont(), TextRole::muted);
        groupHeadings[i].setText (juce::String (groupNames[i]).toUpperCase(), juce::dontSendNotification);
        groupHeadings[i].setMinimumHorizontalScale (1.0f);
        groupHeadings[i].setInterceptsMouseClicks (false, false);
        addAndMakeVisible (groupHeadings[i]);
    }
    styleLabel (connectionLabel, uiBodyStrongFont(), TextRole::primary);
    connectionLabel.setMinimumHorizontalScale (1.0f);
    connectionLabel.setJustificationType (juce::Justification::centredLeft);
    connectionLabel.setInterceptsMouseClicks (false, false);
    styleLabel (versionLabel, uiSmallStrongFont(), TextRole::muted);
    versionLabel.setMinimumHorizontalScale (1.0f);
    versionLabel.setInterceptsMouseClicks (false, false);
    versionLabel.setText (versionLabelText (programVersion), juce::dontSendNotification);

    bindPages();

    wordmarkButton.setTitle ("Orvantide");
    for (auto* logo : { &markButton, &wordmarkButton })
    {
        // The logos are buttons only in type: they let clicks through and have no background in
        // either state.
        logo->setInterceptsMouseClicks (false, false);
        logo->setEdgeIndent (0);
        logo->setColour (juce::DrawableButton::backgroundColourId, juce::Colours::transparentBlack);
        logo->setColour (juce::DrawableButton::backgroundOnColourId, juce::Colours::transparentBlack);
    }
    for (auto* c : std::initializer_list<juce::Component*>{
             &markButton, &wordmarkButton, &connectionLabel, &versionLabel })
        addAndMakeVisible (c);

    // The buttons must exist before the first showPage below, because resized looks each one up by
    // page and uses it without a null test. The lambda copies the page number, so it does not
    // depend on the loop variable.
    for (const auto& entry : navEntries)
    {
        auto button = std::make_unique<NavButton> (entry.page, entry.label);
        const auto page = entry.page;
        button->onClick = [this, page] { showPage (page); };
        addAndMakeVisible (*button);
        navButtons[entry.page] = std::move (button);
    }

    addAndMakeVisible (overviewPage);
    // The remaining pages are added hidden; showPage decides from here on which one is visible.
    for (auto* page : std::initializer_list<juce::Component*>{ &alignActivityPage,
                                                               &editActivityPage,
                                                               &pluginSettingsPage,
                                                               &updatesPage,
                                                               &diagnosticsPage,
                                                               &aboutPage })
        addChildComponent (page);

    // Needed before refreshAppearanceOfPages, as recolourLogos skips a drawing that is still null
    // and the buttons would stay without a picture.
    markDrawable = ProgramArt::makeMark();
    wordmarkDrawable = ProgramArt::makeWordmark();

    showPage (overview);
    refreshSidebarTexts();
    refreshAppearanceOfPages();
    setSize (980, 700);
}

HelperMainView::~HelperMainView()
{
    // Comes first, so that a theme change cannot call into a view that is being taken apart. The
    // tooltip window goes next, while the component it was created for is still whole.
    theme.removeAppearanceListener (this);
    nameTooltips.reset();
    markButton.setImages (nullptr);
    wordmarkButton.setImages (nullptr);
    markShown.reset();
    markDrawable.reset();
    wordmarkShown.reset();
    wordmarkDrawable.reset();
}

// Works on a fresh copy of the untouched drawing each time. The replacement looks for pure black
// or white, and a copy that already carries the ink of an earlier palette may have neither left to
// find. In the mark both colours become ink, in the wordmark only black does.
void HelperMainView::recolourLogos()
{
    const auto ink = paletteOf (*this).textPrimary;
    if (markDrawable != nullptr)
    {
        markShown = markDrawable->createCopy();
        markShown->replaceColour (juce::Colours::black, ink);
        markShown->replaceColour (juce::Colours::white, ink);
        markButton.setImages (markShown.get());
    }
    if (wordmarkDrawable != nullptr)
    {
        wordmarkShown = wordmarkDrawable->createCopy();
        wordmarkShown->replaceColour (juce::Colours::black, ink);
        wordmarkButton.setImages (wordmarkShown.get());
    }
}

// Cuts the version at its first hyphen and adds a beta note if the word occurs anywhere, in upper
// or lower case. "1.2.0-beta.3" gives "Version 1.2.0" with a middle dot and "Beta", while
// "1.2.0-rc1" gives just "Version 1.2.0".
juce::String HelperMainView::versionLabelText (const juce::String& version)
{
    const auto plain =
        version.containsChar ('-') ? version.upToFirstOccurrenceOf ("-", false, false) : version;
    return "Version " + plain
           + (version.containsIgnoreCase ("beta") ? juce::String (juce::CharPointer_UTF8 (" \xc2\xb7 Beta"))
                                                  : juce::String());
}

// Connects the pages to this view's own callbacks. Each wrapper reads the callback when it is
// used, not now, so the owner can set or replace it after construction, and one left empty does
// nothing. Capturing this is sound because the pages are members and end with the view.
void HelperMainView::bindPages()
{
    auto show = [this] (int page) { showPage (page); };
    auto bridge = [this]
    {
        if (onShowBridgePlugin)
            onShowBridgePlugin();
    };

    alignActivityPage.onOpenPanel = [this]
    {
        if (onOpenAlignPanel)
            onOpenAlignPanel();
    };
    alignActivityPage.onShowAligner = [this]
    {
        if (onOpenAlignerEditor)
            onOpenAlignerEditor();
    };
    editActivityPage.onOpenPanel = [this]
    {
        if (onOpenEditPanel)
            onOpenEditPanel();
    };
    for (auto* page : { &alignActivityPage, &editActivityPage })
    {
        page->onShowPage = show;
        page->onRevealEditBridge = bridge;
    }

    overviewPage.onShowPage = show;
    overviewPage.onRevealEditBridge = bridge;
    // Links on this page are opened on the desktop right here, without going through a callback of
    // the owner.
    overviewPage.onOpenLink = [] (const juce::String& address)
    { platform::openWithDesktop (address.toStdString()); };
    overviewPage.onOpenLive = [this]
    {
        if (onStartLive)
            onStartLive();
    };

    diagnosticsPage.onCopySupportReport = [this]
    {
        if (onCopySupportReport)
            onCopySupportReport();
    };
    diagnosticsPage.onShowPage = show;
    diagnosticsPage.onRevealEditBridge = bridge;
    // The names differ on the two sides: the page's audio folder request reaches the owner as
    // onOpenDataFolder, and the clearing below as onClearUnfinishedChanges.
    diagnosticsPage.onShowAudioFolder = [this]
    {
        if (onOpenDataFolder)
            onOpenDataFolder();
    };
    diagnosticsPage.onClearUnfinished = [this]
    {
        if (onClearUnfinishedChanges)
            onClearUnfinishedChanges();
    };

    pluginSettingsPage.onSearch = [this]
    {
        if (onSearchForPlugins)
            onSearchForPlugins();
    };
    pluginSettingsPage.onChooseLocation = [this] (const juce::String& id)
    {
        if (onChoosePluginLocation)
            onChoosePluginLocation (id);
    };
    pluginSettingsPage.onUseStandardLocation = [this] (const juce::String& id)
    {
        if (onUseStandardLocation)
            onUseStandardLocation (id);
    };
    pluginSettingsPage.onAlignDefaultChosen = [this] (const juce::String& id)
    {
        if (onAlignDefaultChosen)
            onAlignDefaultChosen (id);
    };
    pluginSettingsPage.onEditDefaultChosen = [this] (const juce::String& id)
    {
        if (onEditDefaultChosen)
            onEditDefaultChosen (id);
    };
    // Both plug-in entries share one component, so this changes its mode and the marked button
    // rather than the visible page.
    pluginSettingsPage.onGoToPlugins = [this] { showPage (plugins); };
    pluginSettingsPage.onFindMoreEditors = [this]
    {
        if (onFindMoreEditors)
            onFindMoreEditors();
    };
    pluginSettingsPage.onAddEditor = [this]
    {
        if (onAddEditor)
            onAddEditor();
    };
    pluginSettingsPage.onRemoveEditor = [this] (const juce::String& id)
    {
        if (onRemoveEditor)
            onRemoveEditor (id);
    };

    updatesPage.onCheckNow = [this]
    {
        if (onCheckForUpdates)
            onCheckForUpdates();
    };
    updatesPage.onDownload = [this]
    {
        if (onOpenDownload)
            onOpenDownload();
    };
    updatesPage.onShowReleaseNotes = [this]
    {
        if (onOpenReleaseNotes)
            onOpenReleaseNotes();
    };
}

void HelperMainView::setAlignActivity (const ActivityModel& model)
{
    alignActivityModel = model;
    alignActivityPage.setModel (alignActivityModel);
}

void HelperMainView::setEditActivity (const ActivityModel& model)
{
    editActivityModel = model;
    editActivityPage.setModel (editActivityModel);
}

void HelperMainView::setEditClipRow (const juce::String& clipName,
                                     const juce::String& detail,
                                     double lengthSeconds)
{
    // An empty clip name means there is no clip; the detail and length are then ignored and the
    // row is cleared.
    if (clipName.isEmpty())
        editActivityPage.getClipRow().clear();
    else
        editActivityPage.getClipRow().setClip (clipName, detail, lengthSeconds);
}

void HelperMainView::setLiveConnection (int state, const juce::String& text)
{
    connectionState = state;
    connectionText = text;
    refreshSidebarTexts();
    // The connection text wraps, so a new text can change the height of the footer and move the
    // line and version. The size of the view is unchanged, hence the direct call.
    resized();
}

void HelperMainView::setOverview (const OverviewModel& model)
{
    overviewPage.setModel (model);
    // The sidebar dots repeat the products' state from the same model as the page, so the two
    // cannot drift apart between calls.
    navButtons[alignActivity]->setStatus (true, model.alignProduct.tone, model.alignProduct.statusLabel);
    navButtons[editActivity]->setStatus (true, model.editProduct.tone, model.editProduct.statusLabel);
}

void HelperMainView::setProblems (const DiagnosticsModel& model)
{
    diagnosticsPage.setModel (model);
    // Counts the whole list, not the banners: with eight problems the badge says 8, although the
    // page has banners for six.
    navButtons[troubleshooting]->setProblemCount ((int) model.problems.size());
}

void HelperMainView::setTechnicalDetails (const juce::String& text)
{
    diagnosticsPage.getTechnicalDetails().setText (text);
}

juce::String HelperMainView::getTechnicalDetails() const
{
    // The page's getter is not const because it returns a widget that can be changed. Here the
    // text is only read, so the cast alters nothing.
    return const_cast<DiagnosticsPage&> (diagnosticsPage).getTechnicalDetails().getText();
}

void HelperMainView::setPluginSettings (const PluginSettingsModel& model)
{
    pluginSettingsPage.setModel (model);
}

void HelperMainView::setStorageSummary (const StorageSummaryModel& summary)
{
    diagnosticsPage.setStorageSummary (summary);
}

void HelperMainView::setUpdateStatus (const UpdateStatusModel& model)
{
    updatesPage.setStatus (model);
    // State 2 is the only one that lights the dot. In the other branch the dot is hidden, so the
    // tone given has no effect, and the empty text takes the addition off the button's title.
    if (model.state == 2)
        navButtons[updates]->setStatus (true, (int) Tone::info, "Update available");
    else
        navButtons[updates]->setStatus (false, (int) Tone::error, {});
}

void HelperMainView::setNameTooltipsEnabled (bool enabled)
{
    // Safe to repeat: enabling twice keeps the existing tooltip window, and disabling without one
    // does nothing. The editor of the technical details follows the same switch.
    if (! enabled)
        nameTooltips.reset();
    else if (nameTooltips == nullptr)
        nameTooltips = std::make_unique<NameTooltipWindow> (this);
    diagnosticsPage.getTechnicalDetails().setEditorShown (enabled);
}

HelperMainView::NavButton* HelperMainView::getNavButton (int page) const
{
    // Uses find because operator[] would add an empty entry for an unknown page; such a page gives
    // null instead.
    const auto found = navButtons.find (page);
    return found == navButtons.end() ? nullptr : found->second.get();
}

juce::Component* HelperMainView::getPageComponent (int page)
{
    switch (page)
    {
        case overview:
            return &overviewPage;
        case alignActivity:
            return &alignActivityPage;
        case editActivity:
            return &editActivityPage;
        case plugins:
        case defaultPlugins:
            return &pluginSettingsPage;
        case updates:
            return &updatesPage;
        case troubleshooting:
            return &diagnosticsPage;
        case about:
            return &aboutPage;
        default:
            return nullptr;
    }
}

void HelperMainView::showPage (int page)
{
    // Must be worked out before currentPage is overwritten, as it compares the old page with the
    // new one. Asking for Troubleshooting while it is already shown does not count as entering it.
    const bool toTroubleshooting = page == troubleshooting && currentPage != troubleshooting;
    currentPage = page;
    // A number without a component gives null, which equals none of the pages, so all of them are
    // hidden.
    auto* shown = getPageComponent (page);
    for (auto* c : std::initializer_list<juce::Component*>{ &overviewPage,
                                                            &alignActivityPage,
                                                            &editActivityPage,
                                                            &pluginSettingsPage,
                                                            &updatesPage,
                                                            &diagnosticsPage,
                                                            &aboutPage })
        c->setVisible (c == shown);
    pluginSettingsPage.setDefaultsMode (page == defaultPlugins);
    for (auto& [index, button] : navButtons)
        button->setToggleState (index == page, juce::dontSendNotification);
    resized();
    repaint();

    // Called last, so that the owner finds the page already visible and laid out and may update it
    // or change pages from within the callback.
    if (toTroubleshooting && onTroubleshootingShown)
        onTroubleshootingShown();
}

void HelperMainView::refreshSidebarTexts()
{
    connectionLabel.setText (connectionText, juce::dontSendNotification);
    for (auto& heading : groupHeadings)
        setTextRole (heading, TextRole::muted);
    setTextRole (connectionLabel, TextRole::primary);
    setTextRole (versionLabel, TextRole::muted);
    // State 1 is the one treated as connected, here and for the dot in paint; other values count
    // as not connected.
    alignActivityPage.setLiveConnected (connectionState == 1);
    editActivityPage.setLiveConnected (connectionState == 1);
    repaint();
}

void HelperMainView::refreshAppearanceOfPages()
{
    overviewPage.refreshAppearance();
    alignActivityPage.refreshAppearance();
    editActivityPage.refreshAppearance();
    pluginSettingsPage.refreshAppearance();
    updatesPage.refreshAppearance();
    diagnosticsPage.refreshAppearance();
    aboutPage.refreshAppearance();
    reapplyTextRoles (*this);
    recolourLogos();
    // The colours are loaded into the look-and-feel before the change is announced, since
    // components respond to that message by reading them again. With another look-and-feel class
    // the cast gives null and the step is skipped.
    if (auto* look = dynamic_cast<AbletonLookAndFeel*> (&getLookAndFeel()))
        look->applyPaletteColours();
    sendLookAndFeelChange();
    repaint();
}

void HelperMainView::appearanceChanged()
{
    refreshSidebarTexts();
    refreshAppearanceOfPages();
}

void HelperMainView::paint (juce::Graphics& g)
{
    const auto& palette = paletteOf (*this);
    g.fillAll (palette.windowBackground);
    g.setColour (palette.sidebarBackground);
    g.fillRect (0, 0, juce::jmin (columnWidth, getWidth()), getHeight());
    g.setColour (palette.border);
    g.fillRect (columnWidth, 0, 1, getHeight());
    g.fillRect (0, headerHeight - 1, columnWidth, 1);
    // Takes its place from the connection label, which resized puts 16 below the top of the
    // footer, so the rule lies exactly on the footer's edge and moves up when the status wraps.
    g.fillRect (0, connectionLabel.getY() - 16, columnWidth, 1);
    g.setColour (connectionState == 1 ? palette.successAccent : palette.warningText);
    // The dot covers x = 20 to 27 and the label starts at 35. It is centred on the label's whole
    // height, also when the text runs over several lines.
    g.fillEllipse (20.0f, (float) connectionLabel.getBounds().getCentreY() - 3.5f, 7.0f, 7.0f);
}

void HelperMainView::resized()
{
    auto area = getLocalBounds();
    auto column = area.removeFromLeft (juce::jmin (columnWidth, area.getWidth()));
    // Hidden pages get the same bounds as the visible one, so a switch needs no new size. At a
    // width of 980 they are 980 - 221 = 759 wide.
    const auto pageArea = getLocalBounds().withTrimmedLeft (columnWidth + 1);
    for (auto* c : std::initializer_list<juce::Component*>{ &overviewPage,
                                                            &alignActivityPage,
                                                            &editActivityPage,
                                                            &pluginSettingsPage,
                                                            &updatesPage,
                                                            &diagnosticsPage,
                                                            &aboutPage })
        c->setBounds (pageArea);

    auto header = column.removeFromTop (headerHeight);
    markButton.setBounds (20, header.getCentreY() - 11, 18, 22);
    wordmarkButton.setBounds (
        20 + 18 + 8, header.getCentreY() - 7, (int) std::ceil (76.7006), (int) std::ceil (13.2311));

    // The connection line wraps, so that a long status (a problem sentence) stays readable.
    const auto connectionWidth = columnWidth - 35 - 12;
    const auto connectionHeight = juce::jmax (lineHeight (uiBodyStrongFont()),
                                              measureLabelHeight (connectionLabel, connectionWidth) - 3);
    const auto versionHeight = lineHeight (uiSmallStrongFont());
    // The 40 is made up of 16 above the connection line, 2 of extra height for each label, 4
    // between them and 16 left below the version. Changing an offset in the next two lines means
    // changing this sum.
    auto footer = column.removeFromBottom (connectionHeight + versionHeight + 40);
    connectionLabel.setBounds (35, footer.getY() + 16, connectionWidth, connectionHeight + 2);
    versionLabel.setBounds (20, connectionLabel.getBottom() + 4, columnWidth - 32, versionHeight + 2);

    auto nav = column.reduced (12, 0);
    nav.removeFromTop (16);
    int group = -1;
    for (const auto& entry : navEntries)
    {
        // Starts at -1, the group of the first entry, so Overview gets no heading. TELVA is the
        // first entry of group 0 and therefore places "Products" above itself; KIVO has the same
        // group and follows directly.
        if (entry.group != group)
        {
            group = entry.group;
            nav.removeFromTop (16);
            groupHeadings[group].setBounds (
                nav.removeFromTop (lineHeight (uiEyebrowFont()) + 2).withTrimmedLeft (10));
            nav.removeFromTop (6);
        }
        navButtons[entry.page]->setBounds (nav.removeFromTop (rowHeight));
    }
}

bool HelperMainView::keyPressed (const juce::KeyPress& key)
{
    // The shortcut works wherever the focus lies, provided the key press reaches this view. The
    // log callback runs before the page is changed.
    if (key == juce::KeyPress ('d', juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::shiftModifier, 0))
    {
        if (onShowTroubleshootingLog)
            onShowTroubleshootingLog();
        showPage (troubleshooting);
        return true;
    }

    const bool down = key.isKeyCode (juce::KeyPress::downKey);
    if (! down && ! key.isKeyCode (juce::KeyPress::upKey))
        return false;
    auto* current = getNavButton (currentPage);
    // Arrow keys act only while the current page's button has the focus; otherwise false lets the
    // key travel on to other handlers.
    if (current == nullptr || ! current->hasKeyboardFocus (false))
        return false;

    constexpr int count = (int) std::size (navEntries);
    int position = 0;
    // Needs no end test: a button was found for currentPage above, and buttons are made from
    // navEntries alone, so the search must hit.
    while (navEntries[position].page != currentPage)
        ++position;
    // Wraps at both ends. With 8 entries, up from 0 gives (0 + 7) % 8 = 7, and down from 7 gives 8
    // % 8 = 0. Adding count - 1 instead of subtracting 1 keeps the value from going negative.
    position = (position + (down ? 1 : count - 1)) % count;
    const auto next = navEntries[position].page;
    showPage (next);
    // The focus has to follow the page, or the next arrow key would fail the focus test above.
    navButtons[next]->grabKeyboardFocus();
    return true;
}
} // namespace orvantide::ui
