/*
 * Feeds small XML texts to userLibraryFromLibraryCfg and compares the folder it names, where an
 * empty string means that nothing was accepted. The helpers build the XML around real temporary
 * folders, so a refused case fails for the one reason in its name.
 */
#include "platform/LiveLibraryConfig.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

namespace
{
std::string config (const juce::String& children, const juce::String& outerTag = "UserLibrary")
{
    // Values go into the XML unescaped, so paths and names passed in must be free of XML special
    // characters.
    return ("<?xml version=\"1.0\" encoding=\"UTF-8\" ?><Ableton><ContentLibrary><" + outerTag + ">"
            + children + "</" + outerTag + "></ContentLibrary></Ableton>")
        .toStdString();
}

juce::String project (const juce::String& path, const juce::String& name)
{
    return "<LibraryProject><ProjectPath Value=\"" + path + "\" /><ProjectName Value=\"" + name
           + "\" /></LibraryProject>";
}
} // namespace

TEST (LibraryCfg, NamesTheUserLibraryOnlyForAnExistingAbsoluteFolder)
{
    orvtest::TemporaryFolder temp;
    const juce::File base (temp.path());
    const auto first = base.getChildFile ("first"), second = base.getChildFile ("second");
    // Both folders must exist before the cases run. "first/../second" then leads to a real folder,
    // so its refusal comes from the dots and not from a missing target.
    first.createDirectory();
    second.createDirectory();

    using orvantide::platform::userLibraryFromLibraryCfg;
    // The named folder inside is never created: the ProjectPath folder has to exist, but the
    // expected result does not.
    const auto in = [] (const juce::File& folder, const char* name)
    { return folder.getChildFile (name).getFullPathName().toStdString(); };

    struct Case
    {
        const char* name;
        std::string text;
        std::string expected;
    };

    const Case cases[] = {
        { "one project",
          config (project (first.getFullPathName(), "User Library")),
          in (first, "User Library") },
        { "the later child wins",
          config (project (first.getFullPathName(), "A") + project (second.getFullPathName(), "B")),
          in (second, "B") },
        { "tags in any case",
          config ("<p><projectpath Value=\"" + first.getFullPathName()
                      + "\"/><PROJECTNAME Value=\"Lib\"/></p>",
                  "userlibrary"),
          in (first, "Lib") },
        { "a relative path", config (project ("relative/folder", "Lib")), "" },
        { "a folder that does not exist",
          config (project (base.getChildFile ("missing").getFullPathName(), "Lib")),
          "" },
        { "a Windows path on this system", config (project ("C:\\\\Users\\\\x\\\\Music", "Lib")), "" },
        { "no name", config (project (first.getFullPathName(), "")), "" },
        { "a path with ..", config (project (first.getFullPathName() + "/../second", "Lib")), "" },
        { "a name with ..", config (project (first.getFullPathName(), "../../etc")), "" },
        { "a name that is a path", config (project (first.getFullPathName(), "/etc")), "" },
        { "no UserLibrary", config (project (first.getFullPathName(), "Lib"), "OtherLibrary"), "" },
        { "not XML", "<Ableton><UserLibrary>", "" },
    };

    // The case name is printed on a mismatch, since the table shares this one check.
    for (const auto& c : cases)
        EXPECT_EQ (userLibraryFromLibraryCfg (c.text), c.expected) << c.name;
}
