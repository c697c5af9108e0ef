/*
 * Checks the memory that maps a Set path and a Guide name to a list of Dubs, and the JSON file it
 * is kept in. Tests call remember and lookup on a SetMemory, then read the file directly or open a
 * second SetMemory on it to see what survived. Other tests write the file by hand first, because
 * loading must tolerate foreign or damaged content. The "used" numbers tie these together: they
 * order the entries by last change and decide which one is dropped when a limit is reached.
 */
#include "records/SetMemory.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

using namespace orvantide::records;

namespace
{
using Names = std::vector<juce::String>;

struct SetMemoryTest : ::testing::Test
{
    orvtest::TemporaryFolder folder;
    // The folder is not created here, so a first write has to make it. Tests that place their own
    // file must create it beforehand. The members are initialised in this order, each path
    // building on the one before.
    juce::File root = juce::File (folder.path()).getChildFile ("data root");
    juce::File file = root.getChildFile ("dub-tracks.json");
    // The backslashes and spaces make the path go through JSON escaping and back.
    const juce::String set = "C:\\Users\\me\\Music\\Song Project\\Song.als";
};

TEST_F (SetMemoryTest, RemembersDubsPerSetAndGuideAndWritesOneLine)
{
    SetMemory memory (file);
    EXPECT_TRUE (memory.lookup (set, "Vox").empty());
    EXPECT_FALSE (file.exists()) << "a lookup writes nothing";

    ASSERT_TRUE (memory.remember (set, "Vox", { "Dub 1", "Dub 2" }));
    // Guide names are matched without case, unlike Set paths.
    EXPECT_EQ (memory.lookup (set, "vox"), (Names{ "Dub 1", "Dub 2" }));
    EXPECT_TRUE (memory.lookup (set.toUpperCase(), "Vox").empty()) << "Set paths match exactly";
    EXPECT_TRUE (memory.lookup (set, "Bass").empty());

    const auto text = file.loadFileAsString();
    EXPECT_TRUE (text.endsWith ("}\r\n"));
    // The closing line break is trimmed first, so a newline found here would be inside the JSON
    // text.
    EXPECT_EQ (text.trimEnd().indexOfChar ('\n'), -1);
    const auto json = juce::JSON::parse (text);
    EXPECT_EQ (json.getDynamicObject()->getProperties().getName (0).toString(), "version");
    EXPECT_EQ ((int) json["version"], 1);
    EXPECT_EQ (json["sets"][0]["path"].toString(), set);
    EXPECT_EQ ((int) json["sets"][0]["used"], 1);
    EXPECT_EQ (json["sets"][0]["guides"][0]["track"].toString(), "Vox");
    EXPECT_EQ (json["sets"][0]["guides"][0]["dubs"][1].toString(), "Dub 2");

    // The Guide keeps one entry and takes the new spelling and Dubs.
    ASSERT_TRUE (memory.remember (set, "VOX", { "Dub 3" }));
    EXPECT_EQ (memory.lookup (set, "vox"), (Names{ "Dub 3" }));

    SetMemory reread (file);
    EXPECT_EQ (reread.lookup (set, "Vox"), (Names{ "Dub 3" }));
    ASSERT_TRUE (reread.remember (set, "Bass", { "Bass 2" }));
    const auto again = juce::JSON::parse (file.loadFileAsString());
    // The two calls on the first object used 1 and 2. The second object read 2 from the file, so
    // its own change gets 3.
    EXPECT_EQ ((int) again["sets"][0]["used"], 3) << "use numbers continue after the largest one read";
}

TEST_F (SetMemoryTest, EmptyGuideOrDubsChangeNothing)
{
    SetMemory memory (file);
    // Having nothing to store is not an error: the result is true, but no file appears.
    EXPECT_TRUE (memory.remember (set, "Vox", {}));
    EXPECT_TRUE (memory.remember (set, "", { "Dub 1" }));
    EXPECT_FALSE (file.exists());
    EXPECT_TRUE (memory.lookup (set, "").empty());
}

TEST_F (SetMemoryTest, OldestGuideAndOldestSetGoFirst)
{
    SetMemory memory (file);

    // These 32 Guides fill the Set to its limit without pushing one out.
    for (int i = 0; i < 32; ++i)
        ASSERT_TRUE (memory.remember (set, "Guide " + juce::String (i), { "Dub" }));

    // Changing Guide 0 makes it the newest, which leaves Guide 1 as the oldest. Guide 32 then
    // needs a place and takes that of Guide 1.
    ASSERT_TRUE (memory.remember (set, "Guide 0", { "Dub again" }));
    ASSERT_TRUE (memory.remember (set, "Guide 32", { "Dub" }));
    EXPECT_EQ (memory.lookup (set, "Guide 0"), (Names{ "Dub again" }));
    EXPECT_TRUE (memory.lookup (set, "Guide 1").empty()) << "the Guide changed longest ago went";
    EXPECT_EQ (memory.lookup (set, "Guide 2"), (Names{ "Dub" }));

    // Together with the first Set these make 201, one above the limit of 200. The first Set was
    // changed before all of them, so it is dropped and "Set 0" stays.
    for (int i = 0; i < 200; ++i)
        ASSERT_TRUE (memory.remember ("Set " + juce::String (i), "Vox", { "Dub" }));

    EXPECT_TRUE (memory.lookup (set, "Guide 0").empty()) << "the Set changed longest ago went";
    EXPECT_EQ (memory.lookup ("Set 0", "Vox"), (Names{ "Dub" }));

    const auto json = juce::JSON::parse (file.loadFileAsString());
    EXPECT_EQ (json["sets"].size(), 200);
}

TEST_F (SetMemoryTest, OtherVersionIsIgnoredAndOverwritten)
{
    ASSERT_TRUE (root.createDirectory());
    ASSERT_TRUE (file.replaceWithText (
        R"({"version": 2, "sets": [{"path": "A.als", "used": 4, "guides": [{"track": "Vox", "dubs": ["D"], "used": 4}]}]})"));

    SetMemory memory (file);
    EXPECT_TRUE (memory.lookup ("A.als", "Vox").empty());
    // Nothing of the version 2 file is merged: the write replaces it, leaving one Set.
    ASSERT_TRUE (memory.remember (set, "Vox", { "Dub 1" }));

    const auto json = juce::JSON::parse (file.loadFileAsString());
    EXPECT_EQ ((int) json["version"], 1);
    ASSERT_EQ (json["sets"].size(), 1);
    EXPECT_EQ (json["sets"][0]["path"].toString(), set);
}

TEST_F (SetMemoryTest, LoadSkipsUnusableEntries)
{
    ASSERT_TRUE (root.createDirectory());
    // Bad values are dropped from the inside out. Vox keeps its two non-empty strings, and a Guide
    // without a name or without Dubs left is dropped. A Set without a path or without Guides left
    // goes too, as does the entry that is no object.
    ASSERT_TRUE (file.replaceWithText (R"({"version": 1, "sets": [
            {"path": "A.als", "used": 7, "guides": [
                {"track": "Vox", "dubs": [3, "", "Dub 1", true, "Dub 2"], "used": 7},
                {"track": "Empty", "dubs": [5, ""], "used": 6},
                {"track": "", "dubs": ["Dub"], "used": 5}]},
            {"path": "", "used": 3, "guides": [{"track": "Vox", "dubs": ["Dub"], "used": 3}]},
            {"path": "B.als", "used": 2, "guides": [{"track": "Empty", "dubs": [], "used": 2}]},
            "not a set"]})"));

    SetMemory memory (file);
    EXPECT_EQ (memory.lookup ("A.als", "Vox"), (Names{ "Dub 1", "Dub 2" }));
    EXPECT_TRUE (memory.lookup ("A.als", "Empty").empty());

    ASSERT_TRUE (memory.remember ("C.als", "Vox", { "Dub" }));
    const auto json = juce::JSON::parse (file.loadFileAsString());
    ASSERT_EQ (json["sets"].size(), 2) << "only A.als was kept, C.als added";
    EXPECT_EQ (json["sets"][0]["guides"].size(), 1);
    // The largest number read was 7, so the new Set gets 8.
    EXPECT_EQ ((int) json["sets"][1]["used"], 8);
}

TEST_F (SetMemoryTest, UnsavedSetIsRememberedForTheRunOnly)
{
    SetMemory memory (file);
    // An empty path stands for a Set that was never saved. It has no key to find it by in a later
    // run, so it is held in memory and the call still succeeds.
    ASSERT_TRUE (memory.remember ("", "Vox", { "Dub 1" }));
    EXPECT_EQ (memory.lookup ("", "VOX"), (Names{ "Dub 1" }));
    EXPECT_FALSE (file.exists());

    ASSERT_TRUE (memory.remember (set, "Vox", { "Dub 2" }));
    // Writing another Set must not carry the unsaved one into the file.
    EXPECT_FALSE (file.loadFileAsString().contains ("Dub 1"));
    EXPECT_TRUE (SetMemory (file).lookup ("", "Vox").empty());
}

TEST_F (SetMemoryTest, FailedWriteKeepsTheChangeInMemory)
{
    // With a file in place of the data root, neither the folder nor the JSON file can be created.
    ASSERT_TRUE (root.replaceWithText ("a file where the data root should be"));
    SetMemory memory (file);

    // False reports the failed write only; the lookup that follows still sees the new Dubs.
    EXPECT_FALSE (memory.remember (set, "Vox", { "Dub 1" }));
    EXPECT_EQ (memory.lookup (set, "Vox"), (Names{ "Dub 1" }));
}
} // namespace
