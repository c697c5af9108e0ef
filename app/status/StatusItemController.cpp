/*
 * Shows the program's notification-area icon with its menu and routes clicks and choices to the
 * callbacks given to install(). A left click runs the show-window callback; a right click runs the
 * menu-opening callback, builds a new menu from the present status and flags, and shows it
 * asynchronously, with the choice coming back to chosen(). The state sits in Impl, where a set
 * trayIcon also means "installed". uninstall() closes an open menu, removes the icon and drops the
 * callbacks, after which install() can be called again.
 */
#include "app/status/StatusItemController.h"

#include "app/status/TrayMenuLookAndFeel.h"
#include "platform/TaskbarAppearance.h"

#include <juce_gui_extra/juce_gui_extra.h>

namespace orvantide::app
{
extern const unsigned char trayLogoSvgData[];
extern const std::size_t trayLogoSvgSize;
extern const unsigned char trayFallbackPngData[];
extern const std::size_t trayFallbackPngSize;

namespace
{
    const char* const applicationName = "Orvantide";

    /** The notification-area icon: a left click and a right click, told apart at mouseDown. */
    class TrayIcon final : public juce::SystemTrayIconComponent
    {
    public:
        std::function<void()> onLeftClick, onRightClick;
        bool rightButtonDown = false;

        ~TrayIcon() override = default;

        void mouseDown (const juce::MouseEvent& event) override
        {
            // Kept for mouseUp(), which acts on the release and does not look at its own event.
            rightButtonDown = event.mods.isRightButtonDown();
        }

        void mouseUp (const juce::MouseEvent&) override
        {
            const bool right = rightButtonDown;
            // Reset before the callback runs, as the callback may take the icon away; no member is
            // touched after it.
            rightButtonDown = false;

            if (right)
            {
                if (onRightClick)
                    onRightClick();
            }
            else if (onLeftClick)
            {
                onLeftClick();
            }
        }
    };

    // Keeps the shape and replaces the colour: a half-transparent edge pixel of alpha 128 becomes
    // the new colour at alpha 128, so smooth edges stay smooth.
    void recolour (juce::Image& image, juce::Colour colour)
    {
        const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readWrite);

        for (int y = 0; y < pixels.height; ++y)
            for (int x = 0; x < pixels.width; ++x)
                pixels.setPixelColour (x, y, colour.withAlpha (pixels.getPixelColour (x, y).getAlpha()));
    }

    juce::String cutStatusLine (const juce::String& text)
    {
        auto line = text.trim();

        // A line of 78 characters stays whole; one of 80 keeps its first 77 and gets an ellipsis,
        // which makes 78 again.
        if (line.length() > 78)
            line = line.substring (0, 77) + juce::String::charToString ((juce::juce_wchar) 0x2026);

        return line.isEmpty() ? juce::String (applicationName) : line;
    }
} // namespace

juce::Image makeTrayIconImage (bool lightTaskbar)
{
    const auto logo = juce::Drawable::createFromImageData (orvantide::app::trayLogoSvgData,
                                                           orvantide::app::trayLogoSvgSize);

    // The invalid image returned here makes refreshIcon() turn to the fallback picture.
    if (logo == nullptr || logo->getDrawableBounds().isEmpty())
        return {};

    const int size = juce::jmax (16, orvantide::platform::smallIconSize());
    juce::Image image (juce::Image::ARGB, size, size, true);

    {
        // The Graphics object ends with this block, so the drawing is finished before recolour()
        // reads the pixels.
        juce::Graphics g (image);
        // A margin of one sixteenth on each side: a size of 32 gives an inset of 2 and a logo area
        // of 28 by 28.
        const float inset = (float) size / 16.0f;
        logo->drawWithin (
            g,
            juce::Rectangle<float> (inset, inset, (float) size - 2.0f * inset, (float) size - 2.0f * inset),
            juce::RectanglePlacement::centred,
            1.0f);
    }

    // Near-black on a light taskbar, white on a dark one, so that the logo stands out.
    recolour (image, lightTaskbar ? juce::Colour (0xff1a1a1a) : juce::Colours::white);
    return image;
}

juce::Image trayFallbackIconImage()
{
    return juce::ImageFileFormat::loadFrom (orvantide::app::trayFallbackPngData,
                                            orvantide::app::trayFallbackPngSize);
}

//==============================================================================
class StatusItemController::Impl
{
public:
    std::unique_ptr<TrayIcon> trayIcon;
    TrayMenuLookAndFeel menuLookAndFeel;
    // The taskbar theme the present icon was made for: true means a light taskbar, and so the dark
    // logo. setStatusText() compares it with the theme in use.
    bool iconIsLight = false;
    std::function<void()> openAlignPanel, openEditPanel, showWindow, about, quit;
    std::function<void()> menuOpening;
    juce::String statusText{ "Starting" };
    bool panelActionsEnabled = false;
    bool menuOpen = false;

    bool refreshIcon()
    {
        const bool light = orvantide::platform::taskbarUsesLightTheme();
        auto image = makeTrayIconImage (light);

        if (! image.isValid())
            image = trayFallbackIconImage();

        // On failure the icon and iconIsLight stay as they were; install() takes the false as a
        // reason to give up.
        if (trayIcon == nullptr || ! image.isValid())
            return false;

        iconIsLight = light;
        trayIcon->setIconImage (image, image);
        return true;
    }

    juce::PopupMenu createMenu()
    {
        const juce::String name (applicationName);
        juce::PopupMenu menu;
        menu.setLookAndFeel (&menuLookAndFeel);
        // Not enabled: it serves as the menu's heading and cannot be chosen.
        menu.addItem (statusItem, statusText.isNotEmpty() ? statusText : name, false, false);
        menu.addSeparator();
        menu.addItem (openAlignPanelItem, "Open TELVA panel", panelActionsEnabled, false);
        menu.addItem (openEditPanelItem, "Open KIVO panel", panelActionsEnabled, false);
        menu.addSeparator();
        menu.addItem (showWindowItem, "Open " + name, true, false);
        menu.addSeparator();
        menu.addItem (aboutItem, "About " + name, true, false);
        menu.addItem (quitItem, "Quit " + name, true, false);
        return menu;
    }

    // Maps a menu result to its callback. JUCE reports 0 for a menu closed without a choice, which
    // ends in the default case and does nothing.
    void chosen (int itemId)
    {
        const std::function<void()>* action = nullptr;

        switch (itemId)
        {
            case openAlignPanelItem:
                action = &openAlignPanel;
                break;
            case openEditPanelItem:
                action = &openEditPanel;
                break;
            case showWindowItem:
                action = &showWindow;
                break;
            case aboutItem:
                action = &about;
                break;
            case quitItem:
                action = &quit;
                break;
            default:
                return;
        }

        // The callbacks are empty before install() and after uninstall().
        if (*action)
            (*action)();
    }

    void showMenu()
    {
        if (trayIcon == nullptr)
            return;

        // Runs before the menu is built, so that a status text or panel flag it sets already shows
        // in this menu.
        if (menuOpening)
            menuOpening();

        // The callback may have taken the icon away.
        if (trayIcon == nullptr)
            return;

        const auto mouse = juce::Desktop::getInstance().getMainMouseSource().getScreenPosition().roundToInt();
        // Tested in the menu's callback before `this` is used: Impl owns the icon, so while the
        // icon exists, Impl does too.
        juce::Component::SafePointer<juce::Component> icon (trayIcon.get());

        menuOpen = true;
        // The menu opens at the mouse, because install() puts the icon's component far off the
        // screen and its position is no guide.
        createMenu().showMenuAsync (juce::PopupMenu::Options()
                                        .withTargetScreenArea ({ mouse.x, mouse.y, 1, 1 })
                                        .withDeletionCheck (*trayIcon),
                                    [this, icon] (int result)
                                    {
                                        // Gone with its icon: the controller was uninstalled or deleted.
                                        if (icon == nullptr)
                                            return;

                                        // Cleared before the action runs: this menu is closed by
                                        // now, and an action that leads to uninstall() should not
                                        // dismiss other menus.
                                        menuOpen = false;
                                        chosen (result);
                                    });
    }

    void uninstall()
    {
        // The framework only drops the choice of a menu whose icon went; close it as well.
        if (menuOpen)
        {
            menuOpen = false;
            // This closes all of the program's active popup menus, not just this one, hence the
            // menuOpen test around it.
            juce::PopupMenu::dismissAllActiveMenus();
        }

        if (trayIcon != nullptr)
        {
            trayIcon->setIconImage ({}, {});
            trayIcon.reset();
        }

        // Releases whatever the callbacks captured. The status text and the panel flag stay for a
        // later install(), but the menu-opening callback has to be set again.
        openAlignPanel = openEditPanel = showWindow = about = quit = menuOpening = nullptr;
    }
};

//==============================================================================
StatusItemController::StatusItemController()
    : impl (std::make_unique<Impl>())
{
}

StatusItemController::~StatusItemController()
{
    // The icon's click handlers capture this controller and go through impl, so the icon is
    // removed while impl still stands.
    uninstall();
    impl.reset();
}

bool StatusItemController::install (std::function<void()> openAlignPanel,
                                    std::function<void()> openEditPanel,
                                    std::function<void()> showWindow,
                                    std::function<void()> about,
                                    std::function<void()> quit)
{
    // A second call while installed keeps the first callbacks and ignores the new ones.
    if (impl->trayIcon != nullptr)
        return true;

    impl->openAlignPanel = std::move (openAlignPanel);
    impl->openEditPanel = std::move (openEditPanel);
    impl->showWindow = std::move (showWindow);
    impl->about = std::move (about);
    impl->quit = std::move (quit);

    impl->trayIcon = std::make_unique<TrayIcon>();
    impl->trayIcon->onLeftClick = [this]
    {
        if (impl->showWindow)
            impl->showWindow();
    };
    impl->trayIcon->onRightClick = [this] { impl->showMenu(); };

    if (! impl->refreshIcon())
    {
        // With trayIcon empty again, install() can be retried; the callbacks stored above are then
        // overwritten.
        impl->trayIcon.reset();
        return false;
    }

    // Keeps the component itself out of sight; the user sees only its picture in the notification
    // area.
    impl->trayIcon->setTopLeftPosition (-32000, -32000);
    impl->trayIcon->setIconTooltip (applicationName);
    return impl->trayIcon->isOnDesktop();
}

void StatusItemController::setStatusText (const juce::String& text)
{
    if (impl == nullptr)
        return;

    impl->statusText = cutStatusLine (text);

    // A new status text is also the moment a theme change is noticed: an icon made for a dark
    // taskbar is redrawn at the first status text after the switch to a light one.
    if (impl->trayIcon != nullptr && orvantide::platform::taskbarUsesLightTheme() != impl->iconIsLight)
        impl->refreshIcon();
}

juce::String StatusItemController::getStatusText() const { return impl->statusText; }

void StatusItemController::setPanelActionsEnabled (bool enabled) { impl->panelActionsEnabled = enabled; }

bool StatusItemController::arePanelActionsEnabled() const { return impl->panelActionsEnabled; }

void StatusItemController::setMenuOpeningCallback (std::function<void()> callback)
{
    impl->menuOpening = std::move (callback);
}

void StatusItemController::uninstall()
{
    if (impl != nullptr)
        impl->uninstall();
}

void StatusItemController::showMenu() { impl->showMenu(); }

juce::PopupMenu StatusItemController::createMenu() const { return impl->createMenu(); }

// Takes the same path as a click on the item, without a menu being shown.
void StatusItemController::menuItemChosen (int itemId) { impl->chosen (itemId); }

juce::SystemTrayIconComponent* StatusItemController::getTrayIcon() const { return impl->trayIcon.get(); }

bool StatusItemController::isIconLightShaded() const { return impl->iconIsLight; }

juce::LookAndFeel& StatusItemController::getMenuLookAndFeel() { return impl->menuLookAndFeel; }
} // namespace orvantide::app
