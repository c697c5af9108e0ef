#pragma once

#include "live/LiveFiles.h"
#include "support/MessageLoop.h"

#include <juce_core/juce_core.h>

namespace orvtest
{
/** Folders of a test's own where Live's files are looked for: Live's preferences in
    "AppData/Ableton/Live <version>/Preferences" and the default User Library in
    "Documents/Ableton/User Library", both under a temporary folder. */
struct LiveSideFolders
{
    TemporaryFolder folder;

    LiveSideFolders()
    {
        orvantide::live::overrideLiveUserFolders (orvantide::live::LiveUserFolders{
            homeFolder().getChildFile ("AppData"), homeFolder().getChildFile ("Documents") });
    }

    ~LiveSideFolders() { orvantide::live::overrideLiveUserFolders (std::nullopt); }

    juce::File homeFolder() const { return juce::File (folder.path()); }

    juce::File preferences (const juce::String& liveVersion = "Live 12.1") const
    {
        auto prefs = homeFolder()
                         .getChildFile ("AppData/Ableton")
                         .getChildFile (liveVersion)
                         .getChildFile ("Preferences");
        prefs.createDirectory();
        return prefs;
    }

    juce::File documentsUserLibrary() const
    {
        return homeFolder().getChildFile ("Documents/Ableton/User Library");
    }

    /** Plants Live's log text (whole file). */
    juce::File writeLog (const juce::String& text, const juce::String& liveVersion = "Live 12.1") const
    {
        auto log = preferences (liveVersion).getChildFile ("Log.txt");
        log.replaceWithText (text, false, false, "\n");
        return log;
    }

    /** Plants the installed control-surface script with a version line. */
    juce::File installScript (const juce::String& version) const
    {
        auto script = documentsUserLibrary().getChildFile ("Remote Scripts/orvantide/__init__.py");
        script.getParentDirectory().createDirectory();
        script.replaceWithText ("# script\nVERSION = \"" + version + "\"\n");
        return script;
    }

    /** A "Library.cfg" naming a User Library. */
    static juce::String libraryCfg (const juce::String& path, const juce::String& name)
    {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\" "
               "?>\n<Ableton><ContentLibrary><UserLibrary><LibraryProject>"
               "<ProjectPath Value=\""
               + path + "\" /><ProjectName Value=\"" + name
               + "\" />"
                 "</LibraryProject></UserLibrary></ContentLibrary></Ableton>\n";
    }
};

/** A log block of seven control-surface slots; `surfaces[i]` empty means "None". */
inline juce::String slotBlock (const juce::StringArray& surfaces,
                               const juce::String& input = "None",
                               const juce::String& output = "None")
{
    juce::String text = "1.0 info: AMidiIO: Midi Remote Scripts:\n";
    for (int i = 0; i < surfaces.size(); ++i)
        text << "    MidiRemoteScript " << i << ": Control Surface=\""
             << (surfaces[i].isEmpty() ? juce::String ("None") : surfaces[i]) << "\", Input=\"" << input
             << "\", Output=\"" << output << "\"\n";
    return text;
}
} // namespace orvtest
