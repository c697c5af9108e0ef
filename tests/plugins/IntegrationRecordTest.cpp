/*
 * Checks how an installed bundle is described, recognised again and listed. The data runs from the
 * files on disk through bundleSignature, a text of names, sizes and times, to discoveryHash, whose
 * number bundleMetadata reports as the fingerprint. Catalog rows become placeholder records, and
 * buildIntegrationStatuses merges published records with placeholders into one list of fixed
 * order. The bundles are built in a temporary folder for each test and hold plain text where a
 * module would be, so these tests cannot load one.
 */
#include "plugins/IntegrationRecord.h"
#include "plugins/IntegrationCatalog.h"

#include "platform/Vst3ModuleConventions.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

#if ! JUCE_WINDOWS
#include <sys/stat.h>
#endif

using namespace orvantide::plugins;

using namespace orvantide::discovery;

namespace
{
juce::File folderOf (const orvtest::TemporaryFolder& temp) { return juce::File (temp.path()); }

// The module lies in Contents, in a folder named after the architecture. That name comes from the
// platform conventions, so the same tests fit each system they are built for.
juce::File moduleFolderOf (const juce::File& bundle)
{
    return bundle.getChildFile ("Contents").getChildFile (orvantide::platform::vst3ArchitectureFolderName());
}

juce::String moduleNameOf (const juce::File& bundle)
{
    return orvantide::platform::vst3ModuleFileName (bundle.getFileName().toStdString());
}

// Makes a bundle of the right shape with a text file as its module, which is enough for code that
// looks at names, sizes and times. The name is given without its extension. The checks are EXPECT
// and not ASSERT because an ASSERT returns without a value, which a function that returns a file
// does not allow.
juce::File makeBundle (const juce::File& parent, const juce::String& name)
{
    const auto bundle = parent.getChildFile (name + ".vst3");
    // createDirectory makes the missing parent folders as well, so the bundle folder and Contents
    // come into being here.
    EXPECT_TRUE (moduleFolderOf (bundle).createDirectory().wasOk());
    EXPECT_TRUE (
        moduleFolderOf (bundle).getChildFile (moduleNameOf (bundle)).replaceWithText ("not really a module"));
    return bundle;
}
} // namespace

TEST (IntegrationRecord, StateAndCompatibilityTextsRoundTrip)
{
    // The position of each text is the number of its enumerator: "supported" stands at index 3 and
    // must belong to value 3. A state inserted in the middle of the enum shifts all that follow
    // and breaks this list.
    const char* const names[] = { "none",         "notDetected",        "detectedUnqualified", "supported",
                                  "experimental", "unsupportedVersion", "loadFailed",          "ready" };

    for (int value = 0; value < 8; ++value)
    {
        EXPECT_EQ (integrationStatusName (static_cast<IntegrationState> (value)), names[value]);
        EXPECT_EQ (integrationStateFromName (names[value]), static_cast<IntegrationState> (value));
    }

    // Numbers past the last state, up to the largest that fits a byte, are written as "none"
    // instead of reading beyond the names.
    EXPECT_EQ (integrationStatusName (static_cast<IntegrationState> (8)), "none");
    EXPECT_EQ (integrationStatusName (static_cast<IntegrationState> (255)), "none");
    // Names are matched with their letter case. A text that is not known reads as the state none,
    // the same answer as for "none" itself, so a caller cannot tell the two apart.
    EXPECT_EQ (integrationStateFromName ("Ready"), IntegrationState::none);
    EXPECT_EQ (integrationStateFromName (""), IntegrationState::none);

    EXPECT_EQ (compatibilityFromName ("degraded"), IntegrationCompatibility::degraded);
    EXPECT_EQ (compatibilityFromName ("unknown"), IntegrationCompatibility::unknown);
    // Here the reader does tell them apart: a text that names no compatibility gives no value,
    // while "unknown" is a value of its own. In the other direction a number out of range is
    // written as "unknown".
    EXPECT_EQ (compatibilityFromName ("none"), std::nullopt);
    EXPECT_EQ (compatibilityName (IntegrationCompatibility::rejected), "rejected");
    EXPECT_EQ (compatibilityName (static_cast<IntegrationCompatibility> (9)), "unknown");
}

TEST (IntegrationRecord, DiscoveryHashKeepsItsStartValueAndClearsTheTopBit)
{
    constexpr std::uint64_t start = 1469598103934665603ull;
    // Without bytes no round is done, so the start value comes back unchanged. Its top bit is
    // already clear, and the final mask takes nothing from it.
    EXPECT_EQ (discoveryHash (""), start);
    // One round is an exclusive or with the byte, 97 for "a", and then a multiplication that wraps
    // at 64 bits. The mask clears the top bit of the result.
    EXPECT_EQ (discoveryHash ("a"), ((start ^ 97u) * 1099511628211ull) & 0x7fffffffffffffffull);

    // Bytes are hashed as UTF-8.
    auto expected = start;

    // Two bytes mean two rounds, although the text is one character. The mask is put on once at
    // the end; doing it after each round would change nothing, since the top bit times an odd
    // number affects the top bit alone.
    for (const unsigned char byte : { 0xc3u, 0x9cu })
        expected = (expected ^ byte) * 1099511628211ull;

    EXPECT_EQ (discoveryHash (juce::String::fromUTF8 ("\xc3\x9c")), expected & 0x7fffffffffffffffull);
}

TEST (IntegrationRecord, DescriptionFingerprintJoinsNameMakerVersionAndFile)
{
    juce::PluginDescription description;
    description.name = "Melodyne";
    description.manufacturerName = "Celemony";
    description.version = "5.4.2.6";
    description.fileOrIdentifier = "/plugins/Melodyne.vst3";

    // The four fields are joined in this order, with a line break between them and none at the
    // end. Another order or separator would give each plug-in a new fingerprint.
    const auto expected = discoveryHash ("Melodyne\nCelemony\n5.4.2.6\n/plugins/Melodyne.vst3");
    EXPECT_EQ (descriptionFingerprint (description), juce::String (static_cast<juce::uint64> (expected)));
    // With the top bit clear the number fits a signed 64-bit integer too, so its text has no minus
    // sign whichever type it passes through.
    EXPECT_FALSE (descriptionFingerprint (description).startsWithChar ('-'));
}

TEST (IntegrationRecord, PlaceholderCarriesTheRowAndTheModuleFile)
{
    const orvtest::TemporaryFolder temp;
    const auto bundle = makeBundle (folderOf (temp), "Vovious");
    // The result is dereferenced at once, so the id must have a Windows row in the catalog. The
    // test uses that row on other systems too.
    const auto& row = *findWindowsCatalogEntry ("integration.vovious.vovious.vst3");

    const auto record = makePlaceholderRecord (row, bundle.getFullPathName(), IntegrationSource::custom);

    EXPECT_EQ (record.integrationId, "integration.vovious.vovious.vst3");
    EXPECT_EQ (record.product, CatalogProduct::edit);
    EXPECT_EQ (record.name, "Vovious");
    EXPECT_EQ (record.manufacturer, "Vovious");
    // The row supplies the id, product and names; the path and the source are taken from the
    // caller.
    EXPECT_EQ (record.path, bundle.getFullPathName());
    EXPECT_EQ (record.source, IntegrationSource::custom);
    EXPECT_TRUE (record.launchVisible);
    EXPECT_TRUE (record.loadValidationPermitted);
    EXPECT_EQ (record.description.name, "Vovious");
    EXPECT_EQ (record.description.pluginFormatName, "VST3");
    // The two paths differ on purpose: the record keeps the bundle, while the description names
    // the module file inside it.
    EXPECT_EQ (record.description.fileOrIdentifier,
               moduleFolderOf (bundle).getChildFile (moduleNameOf (bundle)).getFullPathName());
    // A row cannot tell what the module holds. The ARA flag, state, identity token and fingerprint
    // therefore keep their empty values in a placeholder.
    EXPECT_FALSE (record.description.hasARAExtension);
    EXPECT_EQ (record.state, IntegrationState::none);
    EXPECT_TRUE (record.identityToken.isEmpty());
    EXPECT_EQ (record.bundleFingerprint, 0u);

    // Without a module inside, the path itself stands for the module.
    const auto empty = makePlaceholderRecord (row, "/nowhere/Vovious.vst3", IntegrationSource::automatic);
    EXPECT_EQ (empty.description.fileOrIdentifier, "/nowhere/Vovious.vst3");
}

TEST (IntegrationRecord, BundleMetadataOfMissingFileAndFolder)
{
    const orvtest::TemporaryFolder temp;
    const auto bundle = makeBundle (folderOf (temp), "Sized");

    // A missing path is no error: it gives metadata equal to a default-made one.
    EXPECT_EQ (bundleMetadata (folderOf (temp).getChildFile ("missing.vst3").getFullPathName()),
               BundleMetadata{});

    const auto folder = bundleMetadata (bundle.getFullPathName());
    EXPECT_TRUE (folder.exists);
    // A folder reports size 0 even though the module inside has bytes. A change of the contents
    // shows in the fingerprint, which is the hash of the signature.
    EXPECT_EQ (folder.size, 0);
    EXPECT_EQ (folder.fingerprint, discoveryHash (bundleSignature (bundle.getFullPathName())));
    // Shifting by 63 leaves just the top bit, which the hash keeps clear.
    EXPECT_EQ (folder.fingerprint >> 63, 0u);

    const auto module = moduleFolderOf (bundle).getChildFile (moduleNameOf (bundle));
    const auto file = bundleMetadata (module.getFullPathName());
    // For a plain file the size and the time are those of the file itself.
    EXPECT_EQ (file.size, module.getSize());
    EXPECT_EQ (file.modifiedMillis, module.getLastModificationTime().toMilliseconds());
}

TEST (IntegrationRecord, BundleSignatureOfAFile)
{
    const orvtest::TemporaryFolder temp;
    const auto file = folderOf (temp).getChildFile ("Plain.vst3");
    ASSERT_TRUE (file.replaceWithText ("12345"));

    // The first line is the path, standing where a bundle's property list would. The second gives
    // name, size and time in milliseconds; the 5 is the length of "12345".
    EXPECT_EQ (bundleSignature (file.getFullPathName()),
               file.getFullPathName() + "\nexecutable:Plain.vst3:5:"
                   + juce::String (file.getLastModificationTime().toMilliseconds()));
}

TEST (IntegrationRecord, BundleSignatureOfAFolderUsesInfoPlistAndTheFirstSixteenModuleFiles)
{
    const orvtest::TemporaryFolder temp;
    const auto bundle = makeBundle (folderOf (temp), "Many");
    const auto moduleFolder = moduleFolderOf (bundle);

    // Nineteen extra files and the module make twenty, four more than the signature takes. The
    // numbers are padded to two digits so that order by name is order by number; otherwise
    // "extra-10" would come before "extra-2".
    for (int i = 0; i < 19; ++i)
        ASSERT_TRUE (moduleFolder.getChildFile ("extra-" + juce::String (i).paddedLeft ('0', 2))
                         .replaceWithText ("x"));

    ASSERT_TRUE (moduleFolder.getChildFile ("subfolder").createDirectory().wasOk());

    auto signature = bundleSignature (bundle.getFullPathName());
    auto lines = juce::StringArray::fromLines (signature);

    EXPECT_EQ (lines[0], bundle.getFullPathName());
    // One line for the path and sixteen for files. The module takes the first file line, so
    // fifteen places are left, which extra-00 to extra-14 fill; extra-15 to extra-18 are left out.
    ASSERT_EQ (lines.size(), 17);
    EXPECT_TRUE (lines[1].startsWith ("executable:" + moduleNameOf (bundle) + ":"));
    EXPECT_TRUE (lines[2].startsWith ("executable:extra-00:1:"));
    EXPECT_TRUE (lines[16].startsWith ("executable:extra-14:1:"));

    ASSERT_TRUE (bundle.getChildFile ("Contents/Info.plist").replaceWithText ("<plist>Many</plist>"));
    signature = bundleSignature (bundle.getFullPathName());
    // Once there is a property list, its text takes the place of the path at the start of the
    // signature. The file lines follow as before.
    EXPECT_TRUE (signature.startsWith ("<plist>Many</plist>\nexecutable:" + moduleNameOf (bundle) + ":"));
}

TEST (IntegrationRecord, AnInfoPlistThatIsNoSmallPlainFileIsNeitherReadNorWaitedOn)
{
    const orvtest::TemporaryFolder temp;
    std::vector<juce::File> bundles;

    // More than 64 KiB is not read (a multi-gigabyte file was read whole at every start).
    const auto large = makeBundle (folderOf (temp), "Large");
    // 65537 is one byte more than 64 KiB, as each "x" takes one byte.
    ASSERT_TRUE (large.getChildFile ("Contents/Info.plist")
                     .replaceWithText (juce::String::repeatedString ("x", 65537)));
    bundles.push_back (large);

#if ! JUCE_WINDOWS
    // A FIFO without a writer used to block discovery for ever; a link to /dev/zero was read
    // without end. (Wine cannot make either; this part runs in the Linux build.)
    const auto fifo = makeBundle (folderOf (temp), "Fifo");
    // mkfifo returns 0 on success. Opening such a file for reading waits until some process opens
    // it for writing, and none does here.
    ASSERT_EQ (::mkfifo (fifo.getChildFile ("Contents/Info.plist").getFullPathName().toRawUTF8(), 0600), 0);
    bundles.push_back (fifo);

    const auto zero = makeBundle (folderOf (temp), "Zero");
    ASSERT_TRUE (
        juce::File ("/dev/zero").createSymbolicLink (zero.getChildFile ("Contents/Info.plist"), false));
    bundles.push_back (zero);
#endif

    for (const auto& bundle : bundles)
    {
        const auto signature = bundleSignature (bundle.getFullPathName());
        // A refused property list counts like a missing one: the signature begins with the path of
        // the bundle, and the file lines still follow.
        EXPECT_TRUE (
            signature.startsWith (bundle.getFullPathName() + "\nexecutable:" + moduleNameOf (bundle) + ":"))
            << bundle.getFileName();
        // The metadata must come by the same route. If it read the list in its own way, it could
        // wait on the FIFO even though the signature did not.
        EXPECT_EQ (bundleMetadata (bundle.getFullPathName()).fingerprint, discoveryHash (signature));
    }

    // At the limit it is read, as before.
    const auto atLimit = makeBundle (folderOf (temp), "AtLimit");
    const auto text = juce::String::repeatedString ("y", 65536);
    ASSERT_TRUE (atLimit.getChildFile ("Contents/Info.plist").replaceWithText (text));
    EXPECT_TRUE (bundleSignature (atLimit.getFullPathName()).startsWith (text + "\nexecutable:"));
}

TEST (IntegrationRecord, StatusesBeforeTheFirstRunAreEightPlaceholders)
{
    // Both arguments are empty: no record has been published, and there is no lookup for custom
    // locations. The function must not call a lookup it was not given.
    const auto statuses = buildIntegrationStatuses ({}, {});

    ASSERT_EQ (statuses.size(), 8u);

    // The order of the list is fixed and other tests index into it, so a new integration moves the
    // numbers used there.
    const char* const order[] = { "VocAlign Pro", "VocAlign Standard", "VocAlign 7", "Melodyne",
                                  "RePitch",      "SpectraLayers",     "Vovious",    "VoiceAssist" };

    for (std::size_t i = 0; i < statuses.size(); ++i)
    {
        EXPECT_EQ (statuses[i].name, order[i]);
        EXPECT_EQ (statuses[i].state, IntegrationState::notDetected);
        EXPECT_EQ (statuses[i].compatibility, IntegrationCompatibility::unknown);
        EXPECT_EQ (statuses[i].failure, "No qualified installation was found in the bounded locations.");
        EXPECT_EQ (statuses[i].source, IntegrationSource::automatic);
        EXPECT_TRUE (statuses[i].path.isEmpty());
    }
}

TEST (IntegrationRecord, StatusesListEveryPublishedRecordOfAnIntegrationInItsPlace)
{
    // Sets just the members that the merging is checked on; the others keep their defaults.
    auto found = [] (const char* id, const char* path)
    {
        IntegrationRecord record;
        record.integrationId = id;
        record.path = path;
        record.state = IntegrationState::supported;
        return record;
    };

    // This record has no integration id, so it belongs to no place in the list.
    IntegrationRecord outsideCatalog;
    outsideCatalog.name = "Some ARA Editor";
    outsideCatalog.state = IntegrationState::detectedUnqualified;

    // The outside record stands between two records of one integration, so the two have to be
    // brought together by id and not by being neighbours.
    const std::vector<IntegrationRecord> published{
        found ("integration.celemony.melodyne.vst3", "/a/Melodyne.vst3"),
        outsideCatalog,
        found ("integration.celemony.melodyne.vst3", "/b/Melodyne.vst3"),
    };

    const auto statuses = buildIntegrationStatuses (published,
                                                    [] (const juce::String& id) -> std::optional<juce::String>
                                                    {
                                                        if (id == "integration.synchroarts.repitch.vst3")
                                                            return juce::String ("/custom/RePitch.vst3");

                                                        return std::nullopt;
                                                    });

    // Eight integrations, one of which shows two records in place of its placeholder: 8 - 1 + 2 =
    // 9. The record outside the catalog adds nothing.
    ASSERT_EQ (statuses.size(), 9u);
    // Index 3 is the place of this integration in the fixed order. Its records keep the order in
    // which they were published, and what comes after moves down by one, so the placeholder once
    // at index 4 is now at 5.
    EXPECT_EQ (statuses[3].path, "/a/Melodyne.vst3");
    EXPECT_EQ (statuses[4].path, "/b/Melodyne.vst3");
    EXPECT_EQ (statuses[3].state, IntegrationState::supported);

    const auto& rePitch = statuses[5];
    EXPECT_EQ (rePitch.integrationId, "integration.synchroarts.repitch.vst3");
    // A chosen location changes the path and the source of a placeholder, but not its state: no
    // record was published for it.
    EXPECT_EQ (rePitch.state, IntegrationState::notDetected);
    EXPECT_EQ (rePitch.source, IntegrationSource::custom);
    EXPECT_EQ (rePitch.path, "/custom/RePitch.vst3");

    for (const auto& status : statuses)
        EXPECT_NE (status.name, "Some ARA Editor");
}
