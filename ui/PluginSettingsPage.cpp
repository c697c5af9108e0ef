#include "ui/PluginSettingsPage.h"

#include "ui/look/TextRoles.h"
#include "ui/look/UiFonts.h"

namespace ui
{
namespace
{
    const juce::String ellipsis (juce::CharPointer_UTF8 ("\xe2\x80\xa6"));
}

PluginSettingsPage::PluginSettingsPage()
    : TextStackPage ("Plug-Ins", "The plug-ins TELVA and KIVO can work with on this computer.")
{
    searchButton.setTooltip ("Looks for new or updated plug-ins on this computer. Takes a few seconds.");
    searchButton.onClick = [this]
    {
        if (onSearch)
            onSearch();
    };
    setHeaderActions ({ &searchButton });

    styleLabel (alignHeading, uiStrongFont(), TextRole::primary);
    alignHeading.setText ("TELVA", juce::dontSendNotification);
    styleLabel (editHeading, uiStrongFont(), TextRole::primary);
    editHeading.setText ("KIVO", juce::dontSendNotification);
    addFixedRow (alignHeading, 24, false);
    addFixedRow (alignBox, 28, false);
    addFixedRow (editHeading, 24, false);
    addFixedRow (editBox, 28, false);
    alignBox.onChange = [this]
    { choose (alignBox, model.alignChoices, model.alignDefault, onAlignDefaultChosen); };
    editBox.onChange = [this]
    { choose (editBox, model.editChoices, model.editDefault, onEditDefaultChosen); };
    rebuild();
}

void PluginSettingsPage::choose (const juce::ComboBox& box,
                                 const std::vector<PluginChoice>& choices,
                                 const juce::String& current,
                                 const std::function<void (const juce::String&)>& callback)
{
    const auto index = box.getSelectedItemIndex();
    if (index < 0 || index >= (int) choices.size())
        return;
    const auto& id = choices[(size_t) index].id;
    if (id != current && callback)
        callback (id);
}

void PluginSettingsPage::fillBox (juce::ComboBox& box,
                                  const std::vector<PluginChoice>& choices,
                                  const juce::String& current)
{
    box.clear (juce::dontSendNotification);
    for (size_t i = 0; i < choices.size(); ++i)
    {
        box.addItem (choices[i].label, (int) i + 1);
        if (choices[i].id == current)
            box.setSelectedItemIndex ((int) i, juce::dontSendNotification);
    }
    box.setEnabled (choices.size() > 1);
}

void PluginSettingsPage::setModel (const PluginSettingsModel& newModel)
{
    model = newModel;
    rebuild();
}

void PluginSettingsPage::setDefaultsMode (bool defaults)
{
    if (defaults == defaultsMode)
        return;
    defaultsMode = defaults;
    rebuild();
}

void PluginSettingsPage::rebuild()
{
    clearStack();
    for (auto* c :
         std::initializer_list<juce::Component*>{ &alignHeading, &alignBox, &editHeading, &editBox })
        c->setVisible (defaultsMode);
    searchButton.setVisible (! defaultsMode);
    searchButton.setBusy (model.pluginSearchRunning, "Searching" + ellipsis);

    if (defaultsMode)
    {
        setTitle ("Default Plug-Ins");
        setSubtitle ("The plug-in TELVA and KIVO use unless you choose another on their panel.");
        showBanner (Tone::warning, model.missingPluginsText, {});
        getBanner().setAction (
            model.missingPluginsText.isNotEmpty() ? "Go to Plug-Ins" : juce::String(), false, {});
        getBanner().onAction = [this]
        {
            if (onGoToPlugins)
                onGoToPlugins();
        };
        fillBox (alignBox, model.alignChoices, model.alignDefault);
        fillBox (editBox, model.editChoices, model.editDefault);
        resized();
        return;
    }

    setTitle ("Plug-Ins");
    auto subtitle = juce::String ("The plug-ins TELVA and KIVO can work with on this computer.");
    const auto status = model.searchStatus;
    if (status.isNotEmpty())
        subtitle << ' ' << status << (status.endsWithChar ('.') || status.endsWith (ellipsis) ? "" : ".");
    setSubtitle (subtitle);
    showBanner (Tone::warning, model.searchStopped, {});
    getBanner().setAction ({}, false, {});

    for (const auto& row : model.integrations)
    {
        const auto id = row.integrationId;
        addLine (row.name + (row.version.isNotEmpty() ? " " + row.version : juce::String()) + " - "
                     + row.state,
                 true);
        if (row.failure.isNotEmpty())
            addLine (row.failure);
        addButton ("Choose location" + ellipsis,
                   ButtonVariant::quiet,
                   [this, id]
                   {
                       if (onChooseLocation)
                           onChooseLocation (id);
                   });
        if (row.customLocation)
            addButton ("Use standard location",
                       ButtonVariant::quiet,
                       [this, id]
                       {
                           if (onUseStandardLocation)
                               onUseStandardLocation (id);
                       });
    }
    if (model.integrations.empty())
        addLine ("No supported plug-in found.");

    for (const auto& editor : model.foundEditors)
    {
        const auto id = editor.id;
        addLine (editor.name + " " + editor.version + (editor.untested ? " - Untested" : ""), true);
        addButton ("Remove",
                   ButtonVariant::quiet,
                   [this, id]
                   {
                       if (onRemoveEditor)
                           onRemoveEditor (id);
                   });
    }
    if (model.editorSearchMessage.isNotEmpty())
        addLine (model.editorSearchMessage);

    auto& findMore = addButton ("Find more editors",
                                ButtonVariant::secondary,
                                [this]
                                {
                                    if (onFindMoreEditors)
                                        onFindMoreEditors();
                                });
    findMore.setBusy (model.editorSearchRunning, "Searching" + ellipsis);
    findMore.setTooltip (model.editorSearchRunning
                             ? "Checking each plug-in on this computer. This can take a minute."
                             : "Looks for other editor plug-ins that may work with KIVO. They haven't "
                               "been tested with Orvantide.");
    auto& add = addButton ("Add an editor" + ellipsis,
                           ButtonVariant::secondary,
                           [this]
                           {
                               if (onAddEditor)
                                   onAddEditor();
                           });
    add.setBusy (model.editorAddRunning, "Adding" + ellipsis);
    add.setTooltip ("Choose an editor plug-in Orvantide didn't find. It hasn't been tested with Orvantide.");
    resized();
}
} // namespace ui
