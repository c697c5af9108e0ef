/*
 * Follows a plugin from its description and its module's version information to a verdict against
 * the integration catalog, and from there to a found record. Candidate writes a bundle to disk and
 * plants version information in a fake reader, which has to happen before qualify asks for the
 * verdict. The ARA factory check and the effect of its outcome are tried separately, on
 * descriptions and records that the tests build by hand. A fake factory source answers those
 * checks, except in the last test, which loads a module from the build tree.
 */
#include "plugins/Qualification.h"

#include "fakes/FakeAraFactorySource.h"
#include "fakes/FakeVersionResourceReader.h"
#include "platform/Vst3ModuleConventions.h"
#include "plugins/Vst3AraFactorySource.h"
#include "plugins/Vst3Probe.h"
#include "support/BuildPaths.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

using namespace orvantide::plugins;

using namespace orvantide::discovery;

namespace
{
// Returns the catalog's own row and not a copy, so a test can compare its address with the row
// pointer in a verdict. The id must belong to the Windows catalog.
const CatalogEntry& windowsRow (const char* id)
{
    const auto* row = findWindowsCatalogEntry (id);
    EXPECT_NE (row, nullptr) << id;
    return *row;
}

// Ids are keys within one platform's catalog: the Melodyne id finds a row for Windows and, further
// down, another one for mac.
const char* const melodyneId = "integration.celemony.melodyne.vst3";
const char* const vocAlignProId = "integration.synchroarts.vocalign-pro.vst3";
const char* const vocAlign7Id = "integration.synchroarts.vocalign-7.vst3";

/** A candidate bundle in a temporary folder whose module's version information the test
    plants. */
class Candidate
{
public:
    // The module is plain text, which is enough because nothing loads it: version information
    // comes from the fake reader and factories come from a fake source.
    explicit Candidate (const juce::String& bundleName)
    {
        bundle = juce::File (temp.path()).getChildFile (bundleName + ".vst3");
        module = bundle.getChildFile ("Contents")
                     .getChildFile (orvantide::platform::vst3ArchitectureFolderName())
                     .getChildFile (
                         orvantide::platform::vst3ModuleFileName ((bundleName + ".vst3").toStdString()));
        // The folder chain has to exist before the module file can be written into it.
        EXPECT_TRUE (module.getParentDirectory().createDirectory().wasOk());
        EXPECT_TRUE (module.replaceWithText ("module"));
    }

    // The reader is keyed by the module's path, not the bundle's. Its fields run product, original
    // name, company, file version, so the arguments are reordered here. The product stays empty,
    // and the token is built from the other two: "Celemony Software GmbH" and "Melodyne.vst3" give
    // "Celemony Software GmbH|Melodyne.vst3".
    void plantVersion (std::string company, std::string original, std::string fileVersion)
    {
        reader.plant (module.getFullPathName().toStdString(), { "", original, company, fileVersion });
    }

    // Points at the module file inside the bundle. The ARA flag keeps its default of false, so a
    // test that needs a plugin declaring ARA has to set it.
    juce::PluginDescription describe (const char* name, const char* vendor, const char* version) const
    {
        juce::PluginDescription description;
        description.name = name;
        description.manufacturerName = vendor;
        description.version = version;
        description.pluginFormatName = "VST3";
        description.fileOrIdentifier = module.getFullPathName();
        return description;
    }

    // The bundle folder is passed beside the description, because the description itself names
    // only the module within it.
    QualificationVerdict qualify (const juce::PluginDescription& description) const
    {
        return qualifyDescription (description, bundle.getFullPathName(), reader);
    }

    orvtest::TemporaryFolder temp;
    juce::File bundle, module;
    orvtest::FakeVersionResourceReader reader;
};

// Gives an identity whose name, vendor, version and format fit the Melodyne row, so the token
// alone decides the outcome until a test changes another field. The last value is the ARA
// declaration.
PluginIdentity melodyneIdentity (const char* token)
{
    return { "Melodyne", "Celemony", token, "5.4.2.6", "VST3", true };
}
} // namespace

// Covers the text helpers behind the version rules: lists separated by bars, major numbers, and
// the clean-up of version text.
TEST (Qualification, VersionListsAndMajorNumbers)
{
    EXPECT_TRUE (isInVersionList ("6.1.29|6.1.32", "6.1.32"));
    // Empty entries between bars are passed over. Entries are compared whole, so "6.1.3" is not
    // found although "6.1.32" begins with it, and an empty version matches nothing, not even an
    // empty list.
    EXPECT_TRUE (isInVersionList ("|6.1.32||", "6.1.32"));
    EXPECT_FALSE (isInVersionList ("6.1.29|6.1.32", "6.1.3"));
    EXPECT_FALSE (isInVersionList ("6.1.29|6.1.32", ""));
    EXPECT_FALSE (isInVersionList ("", ""));

    // Only the number before the first dot counts: 7.0.9 and 7.0.4 both give 7, and "10" needs no
    // dot to match "10.0".
    EXPECT_TRUE (sharesMajorVersion ("7.0.4|7.0.11", "7.0.9"));
    EXPECT_TRUE (sharesMajorVersion ("10.0", "10"));
    EXPECT_FALSE (sharesMajorVersion ("7.0.4", "8.0"));
    EXPECT_FALSE (sharesMajorVersion ("7.0.4", ""));
    // Text that doesn't start with a digit has no major number, so "v7.0" and "v7.1" don't match
    // each other either.
    EXPECT_FALSE (sharesMajorVersion ("7.0.4", "v7.0"));
    EXPECT_FALSE (sharesMajorVersion ("v7.0", "v7.1"));

    EXPECT_EQ (normaliseVersionText ("5, 4, 2, 6"), "5.4.2.6");
    EXPECT_EQ (normaliseVersionText (" 1.0 "), "1.0");
}

TEST (Qualification, CatalogIdentityComparesTokensOnlyWhenTheyLookLikeIdentities)
{
    const auto& melodyne = windowsRow (melodyneId);

    // Letter case and the spaces around the bar make no difference to the comparison.
    EXPECT_TRUE (
        matchesCatalogIdentity (melodyne, melodyneIdentity ("Celemony Software GmbH|Melodyne.vst3")));
    EXPECT_TRUE (
        matchesCatalogIdentity (melodyne, melodyneIdentity ("celemony software gmbh | melodyne.VST3")));
    // A token in the form company|file is compared, and a mismatch refuses the row although name
    // and vendor fit. The marker for a missing identifier refuses it as well.
    EXPECT_FALSE (matchesCatalogIdentity (melodyne, melodyneIdentity ("Someone Else|Melodyne.vst3")));
    EXPECT_FALSE (matchesCatalogIdentity (melodyne, melodyneIdentity (missingBundleIdentifier)));

    // None of these has the form of an identity: there is no bar, at most one dot in a bare word,
    // or the text is a path. The token is then left out, and name, vendor and format decide.
    for (const auto* notAnIdentity :
         { "", "a.b", "Celemony", "/plugins/Melodyne.vst3", "\\\\share\\Melodyne.vst3" })
        EXPECT_TRUE (matchesCatalogIdentity (melodyne, melodyneIdentity (notAnIdentity))) << notAnIdentity;

    auto otherFormat = melodyneIdentity ("Celemony Software GmbH|Melodyne.vst3");
    otherFormat.format = "AudioUnit";
    EXPECT_FALSE (matchesCatalogIdentity (melodyne, otherFormat));

    // The empty token leaves the decision to the vendor. The company name from the version
    // resource is not the catalog's vendor name, so it doesn't match here.
    auto otherVendor = melodyneIdentity ("");
    otherVendor.vendor = "Celemony Software GmbH";
    EXPECT_FALSE (matchesCatalogIdentity (melodyne, otherVendor));
}

TEST (Qualification, ExactMelodyneWithCommaSeparatedFileVersion)
{
    Candidate candidate ("Melodyne");
    candidate.plantVersion ("Celemony Software GmbH", "Melodyne.vst3", "5, 4, 2, 6");

    const auto verdict = candidate.qualify (candidate.describe ("Melodyne", "Celemony", "5.4.2"));

    EXPECT_EQ (verdict.row, &windowsRow (melodyneId));
    EXPECT_EQ (verdict.state, IntegrationState::supported);
    EXPECT_EQ (verdict.compatibility, IntegrationCompatibility::compatible);
    // The description left its ARA flag false, so this true can't have come from the plugin's own
    // declaration.
    EXPECT_TRUE (verdict.araDeclared); // matched a Windows catalog identity
    EXPECT_EQ (verdict.qualifiedVersion, "5.4.2.6");
    EXPECT_EQ (verdict.message, "Exact identity and qualified version matched repository evidence.");
}

// Runs an editor and an aligner through versions inside and outside their tested lists. An
// untested version changes the message for both, but only the aligner can be refused for it.
TEST (Qualification, VersionsOfEditorsAreNotLimitedButAlignersKeepTheirMajorNumber)
{
    // The bundle name also serves as the original file name in the version resource. The expected
    // qualifiedVersion is the installed version when supported, and the row's list of tested
    // versions when not.
    struct Case
    {
        const char* bundle;
        const char* company;
        const char* name;
        const char* vendor;
        const char* fileVersion;
        IntegrationState state;
        const char* qualifiedVersion;
        const char* message;
    };

    const Case cases[] = {
        { "Melodyne",
          "Celemony Software GmbH",
          "Melodyne",
          "Celemony",
          "5.5.0.1",
          IntegrationState::supported,
          "5.5.0.1",
          "Tested editor; this installed version differs from the tested 5.4.2.6." },
        { "VocAlignUltraVst3",
          "Synchro Arts Ltd",
          "VocAlign Pro",
          "Synchro Arts",
          "6.1.40",
          IntegrationState::supported,
          "6.1.40",
          "Tested editor; this installed version differs from the tested 6.1.29|6.1.32." },
        { "VocAlignUltraVst3",
          "Synchro Arts Ltd",
          "VocAlign Pro",
          "Synchro Arts",
          "6.1.32",
          IntegrationState::supported,
          "6.1.32",
          "Exact identity and qualified version matched repository evidence." },
        { "VocAlignUltraVst3",
          "Synchro Arts Ltd",
          "VocAlign Pro",
          "Synchro Arts",
          "7.0.1",
          IntegrationState::unsupportedVersion,
          "6.1.29|6.1.32",
          "This installed version has not been qualified for Orvantide." },
    };

    for (const auto& c : cases)
    {
        // A fresh Candidate for each case keeps one case's planted version out of the next, since
        // two cases may share a bundle name.
        Candidate candidate (c.bundle);
        candidate.plantVersion (c.company, std::string (c.bundle) + ".vst3", c.fileVersion);

        // The description's own version gives way to the module's file version.
        const auto verdict = candidate.qualify (candidate.describe (c.name, c.vendor, "0.0.1"));

        // The row is set for the refused version too: the plugin was recognised, and only its
        // version was turned down.
        ASSERT_NE (verdict.row, nullptr) << c.bundle << " " << c.fileVersion;
        EXPECT_EQ (verdict.state, c.state) << c.fileVersion;
        EXPECT_EQ (verdict.qualifiedVersion, c.qualifiedVersion) << c.fileVersion;
        EXPECT_EQ (verdict.message, c.message) << c.fileVersion;
        EXPECT_EQ (verdict.compatibility,
                   c.state == IntegrationState::supported ? IntegrationCompatibility::compatible
                                                          : IntegrationCompatibility::rejected);
    }
}

// With no row to match, the ARA flag alone separates a plugin that is reported as unqualified from
// one that is ignored.
TEST (Qualification, ModulesWithoutVersionInformationStayOutsideTheCatalog)
{
    Candidate candidate ("Melodyne"); // nothing planted

    // Its token matches no row identity, so even a catalog name stays outside the catalog.
    auto knownNames = candidate.describe ("Melodyne", "Celemony", "5.4.2.6");
    // Declaring ARA is what gets this plugin reported. The last case below leaves the flag false
    // and ends with state none, compatibility unknown and no message.
    knownNames.hasARAExtension = true;
    const auto known = candidate.qualify (knownNames);
    EXPECT_EQ (known.row, nullptr);
    EXPECT_EQ (known.state, IntegrationState::detectedUnqualified);
    EXPECT_EQ (known.compatibility, IntegrationCompatibility::rejected);
    EXPECT_EQ (known.message, "An ARA plugin was detected outside the explicit P05 catalog.");

    auto otherAra = candidate.describe ("Some Editor", "Someone", "1.0");
    otherAra.hasARAExtension = true;
    EXPECT_EQ (candidate.qualify (otherAra).state, IntegrationState::detectedUnqualified);

    const auto ignored = candidate.qualify (candidate.describe ("Some Effect", "Someone", "1.0"));
    EXPECT_EQ (ignored.row, nullptr);
    EXPECT_EQ (ignored.state, IntegrationState::none);
    EXPECT_EQ (ignored.compatibility, IntegrationCompatibility::unknown);
    EXPECT_TRUE (ignored.message.isEmpty());
}

// Calls the catalog step directly with a finished identity, so no bundle or reader is involved.
// The last argument says whether the architecture fits.
TEST (Qualification, CatalogVerdictRefusesWrongArchitectureAndUndeclaredAra)
{
    const auto wrongArchitecture = integrationQualification (
        melodyneIdentity ("Celemony Software GmbH|Melodyne.vst3"), CatalogPlatform::windows, false);
    EXPECT_EQ (wrongArchitecture.state, IntegrationState::unsupportedVersion);
    EXPECT_EQ (wrongArchitecture.compatibility, IntegrationCompatibility::rejected);
    EXPECT_EQ (wrongArchitecture.message, "This integration is not qualified for the current architecture.");
    EXPECT_EQ (wrongArchitecture.qualifiedVersion, "5.4.2.6");

    // The token matches the row exactly, yet a plugin that doesn't declare ARA is only detected,
    // not supported.
    auto undeclared = melodyneIdentity ("Celemony Software GmbH|Melodyne.vst3");
    undeclared.araDeclared = false;
    const auto verdict = integrationQualification (undeclared, CatalogPlatform::windows, true);
    EXPECT_EQ (verdict.state, IntegrationState::detectedUnqualified);
    EXPECT_EQ (verdict.message,
               "The exact plugin identity was found, but it did not declare ARA capability.");

    const auto mac = integrationQualification (
        melodyneIdentity ("com.celemony.melodyne.vst3"), CatalogPlatform::mac, true);
    EXPECT_EQ (mac.row, findCatalogEntry (melodyneId, CatalogPlatform::mac));
    EXPECT_EQ (mac.message, "Tested editor; this installed version differs from the tested 5.4.2.006.");
}

TEST (Qualification, FoundRecordTakesTheVerdictAndTheFingerprints)
{
    Candidate candidate ("Melodyne");
    candidate.plantVersion ("Celemony Software GmbH", "Melodyne.vst3", "5.4.2.6");
    const auto description = candidate.describe ("Melodyne", "Celemony", "5.4.2.6");
    const auto verdict = candidate.qualify (description);

    // Dereferences the verdict's row, so a record can be made this way only for a plugin that
    // matched the catalog.
    const auto record = makeFoundRecord (
        description, *verdict.row, verdict, IntegrationSource::custom, candidate.bundle.getFullPathName());

    EXPECT_EQ (record.integrationId, melodyneId);
    EXPECT_EQ (record.product, CatalogProduct::edit);
    EXPECT_EQ (record.name, "Melodyne");
    EXPECT_EQ (record.manufacturer, "Celemony");
    EXPECT_EQ (record.path, candidate.bundle.getFullPathName());
    EXPECT_TRUE (record.araCapable);
    EXPECT_EQ (record.state, IntegrationState::supported);
    // The failure field takes over the verdict's message even when the state is supported, so text
    // in it doesn't by itself mean that something failed.
    EXPECT_EQ (record.failure, verdict.message);
    EXPECT_EQ (record.qualifiedVersion, "5.4.2.6");
    EXPECT_EQ (record.source, IntegrationSource::custom);
    // The record keeps two marks: one computed from the description, the other from the bundle's
    // metadata on disk.
    EXPECT_EQ (record.identityToken, descriptionFingerprint (description));
    EXPECT_EQ (record.bundleFingerprint, bundleMetadata (candidate.bundle.getFullPathName()).fingerprint);
    // The comparison above would also hold if both sides were 0, so a real value is demanded
    // separately.
    EXPECT_NE (record.bundleFingerprint, 0u);
    EXPECT_TRUE (record.launchVisible);
    EXPECT_TRUE (record.loadValidationPermitted);
    EXPECT_FALSE (record.fromCache);
}

// Checks what the created factory reports about itself against the row, and also which request is
// sent to obtain it.
TEST (Qualification, FactoryValidationComparesNameMakerAndVersion)
{
    struct Case
    {
        const char* id;
        const char* name;
        const char* manufacturer;
        const char* version;
        bool valid;
        const char* message;
    };

    // The factory's version is judged apart from the file version: VocAlign Pro's factory passes
    // with 2.0.0 although its tested files are 6.1.x. The maker's letter case is ignored. A
    // refusal quotes the observed name and version, but not the maker.
    const Case cases[] = {
        { vocAlign7Id, "VocAlign", "Synchro Arts", "7.0.11", true, "" },
        { vocAlign7Id, "VocAlign", "Synchro Arts", "7.0.9", true, "" }, // major 7 matches
        { vocAlign7Id,
          "VocAlign",
          "Synchro Arts",
          "8.0.0",
          false,
          "The ARA factory identity/version did not match the qualified integration. Observed VocAlign "
          "8.0.0." },
        { vocAlignProId, "Voc Align Pro", "SYNCHRO ARTS", "2.0.0", true, "" },
        { "integration.synchroarts.repitch.vst3", "RePitch", "Synchro Arts", "99", true, "" }, // editors: any
                                                                                               // version
        { "integration.steinberg.spectralayers.vst3",
          "SpectraLayers",
          "Steinberg Media Technologies GmbH",
          "13.0.1",
          false,
          "The ARA factory identity/version did not match the qualified integration. Observed SpectraLayers "
          "13.0.1." },
        { "integration.noiseworks.voiceassist.vst3",
          "Voice Assistant",
          "NoiseWorks",
          "1.0.10",
          false,
          "The ARA factory identity/version did not match the qualified integration. Observed Voice "
          "Assistant 1.0.10." },
    };

    // One bundle serves all the cases, because only its module path matters here. The row and the
    // factory source change each time.
    Candidate candidate ("Plugin");

    for (const auto& c : cases)
    {
        const auto& row = windowsRow (c.id);
        orvtest::FakeAraFactorySource source;
        source.plantFactory (c.name, c.manufacturer, c.version);
        // Starts with text in it, so the valid cases show that success clears an earlier message.
        juce::String message = "left over";

        EXPECT_EQ (
            validateAraFactory (source, candidate.describe ("Shown Name", "Maker", "1.0"), row, message),
            c.valid)
            << c.id << " " << c.version;
        EXPECT_EQ (message, c.message);

        // Exactly one factory is requested per validation, and the check has to stop the test here
        // because the next lines read the first request.
        ASSERT_EQ (source.requests.size(), 1u);
        // The request is a changed copy of the description: the ARA flag is turned on and "Shown
        // Name" gives way to the row's factory class, while the module path stays.
        EXPECT_TRUE (source.requests[0].hasARAExtension);
        // The length is passed with the pointer, so the conversion doesn't depend on a terminating
        // zero.
        EXPECT_EQ (source.requests[0].name,
                   juce::String::fromUTF8 (row.araPluginClass.data(), (int) row.araPluginClass.size()));
        EXPECT_EQ (source.requests[0].fileOrIdentifier, candidate.module.getFullPathName());
    }
}

TEST (Qualification, FactoryValidationFailures)
{
    Candidate candidate ("Plugin");
    const auto& vocAlign7 = windowsRow (vocAlign7Id);
    juce::String message;

    // Melodyne's rows name no factory class: nothing is loaded.
    orvtest::FakeAraFactorySource untouched;
    // This counts as valid because the row asks for no check, and the source's empty request list
    // proves that it was not called.
    EXPECT_TRUE (validateAraFactory (
        untouched, candidate.describe ("Melodyne", "Celemony", "5"), windowsRow (melodyneId), message));
    EXPECT_TRUE (message.isEmpty());
    EXPECT_TRUE (untouched.requests.empty());

    // Here the description names the bundle folder instead of the module file. That is refused
    // before the source is asked, so its request list is still empty.
    auto inFolder = candidate.describe ("VocAlign", "Synchro Arts", "7.0.4");
    inFolder.fileOrIdentifier = candidate.bundle.getFullPathName();
    EXPECT_FALSE (validateAraFactory (untouched, inFolder, vocAlign7, message));
    EXPECT_EQ (message, "The plug-in's code file could not be found, so its ARA factory was not created.");
    EXPECT_TRUE (untouched.requests.empty());

    orvtest::FakeAraFactorySource failing;
    // The source's own reason is passed on as the message. When it gives none, as in the next
    // case, a general text takes its place.
    failing.plantFailure ("The plug-in refused.");
    EXPECT_FALSE (validateAraFactory (
        failing, candidate.describe ("VocAlign", "Synchro Arts", "7.0.4"), vocAlign7, message));
    EXPECT_EQ (message, "The plug-in refused.");

    failing.plantFailure ({});
    EXPECT_FALSE (validateAraFactory (
        failing, candidate.describe ("VocAlign", "Synchro Arts", "7.0.4"), vocAlign7, message));
    EXPECT_EQ (message, "The expected ARA factory could not be created.");

    // An answer after the call has returned counts as none, and is dropped when it comes.
    orvtest::FakeAraFactorySource late;
    late.plantFactory ("VocAlign", "Synchro Arts", "7.0.4");
    late.answerLate = true;
    EXPECT_FALSE (validateAraFactory (
        late, candidate.describe ("VocAlign", "Synchro Arts", "7.0.4"), vocAlign7, message));
    EXPECT_EQ (message, "The expected ARA factory could not be created.");
    // By now validateAraFactory has returned and its local variables are gone, so the callback it
    // left behind must not write to them.
    late.answerNow();
}

// Applies the result of a factory check to a record that was already judged supported, changing
// the record in place.
TEST (Qualification, FactoryOutcomeInTheRun)
{
    const auto& vocAlignPro = windowsRow (vocAlignProId);
    const auto& melodyne = windowsRow (melodyneId);

    // Builds the state a record has before the check. The version is the only input, since it
    // decides how a failed check is explained.
    auto supported = [] (const char* qualifiedVersion)
    {
        IntegrationRecord record;
        record.state = IntegrationState::supported;
        record.compatibility = IntegrationCompatibility::compatible;
        record.araCapable = true;
        record.qualifiedVersion = qualifiedVersion;
        return record;
    };

    auto validated = supported ("6.1.32");
    // Cleared first, so the test shows that a valid factory sets it again.
    validated.araCapable = false;
    applyAraFactoryOutcome (validated, vocAlignPro, true, {});
    EXPECT_TRUE (validated.araCapable);
    EXPECT_TRUE (validated.description.hasARAExtension);
    EXPECT_EQ (validated.state, IntegrationState::supported);

    // An aligner that matched only by its major number is reported as an unqualified version.
    auto majorOnly = supported ("6.1.40");
    applyAraFactoryOutcome (majorOnly, vocAlignPro, false, "reason");
    EXPECT_EQ (majorOnly.state, IntegrationState::unsupportedVersion);
    EXPECT_EQ (majorOnly.compatibility, IntegrationCompatibility::rejected);
    EXPECT_EQ (majorOnly.failure, "This installed version has not been qualified for Orvantide.");
    EXPECT_TRUE (majorOnly.araCapable);

    // VocAlign Pro 6.1.32 is a listed version, and Melodyne as an editor accepts versions outside
    // its list. The version can't explain either failure, so both become load failures, lose their
    // ARA capability and have the given reason added to the message.
    for (auto [row, version] : { std::pair{ &vocAlignPro, "6.1.32" }, std::pair{ &melodyne, "5.9" } })
    {
        auto failed = supported (version);
        applyAraFactoryOutcome (failed, *row, false, "The plug-in refused.");
        EXPECT_EQ (failed.state, IntegrationState::loadFailed);
        EXPECT_EQ (failed.compatibility, IntegrationCompatibility::rejected);
        EXPECT_FALSE (failed.araCapable);
        EXPECT_FALSE (failed.description.hasARAExtension);
        EXPECT_EQ (
            failed.failure,
            "The exact product/version was found, but its expected ARA factory could not be validated. "
            "The plug-in refused.");
    }
}

TEST (Qualification, FactoryOfARealTestModuleIsCreatedThroughItsVst3Factory)
{
    const auto bundle =
        juce::File (orvtest::buildTreePath (ORV_TEST_VST3_FOLDER)).getChildFile ("Test ARA Editor.vst3");
    // The check wants the module file and refuses a folder, so the bundle path is resolved first.
    const auto module = moduleFileForBundle (bundle.getFullPathName());

    // The test module is matched against a row made by hand. The vendor key is in lower case
    // without spaces and still fits the maker "Orvantide Test". As an editor, the row needs no
    // tested version.
    CatalogEntry testRow;
    testRow.integrationId = "integration.orvantide.test-editor.vst3";
    testRow.product = CatalogProduct::edit;
    testRow.vendorKeys = { "orvantidetest" };
    testRow.araPluginClass = "Test ARA Editor Factory";
    testRow.araFactoryName = "Test ARA Editor Factory";
    testRow.checkAraFactory = true;

    juce::PluginDescription description;
    description.fileOrIdentifier = module;

    orvantide::plugins::Vst3AraFactorySource source;
    juce::String message;
    EXPECT_TRUE (validateAraFactory (source, description, testRow, message)) << message;

    // Only the class name differs from the row that just passed, so the failure has to come from
    // the class.
    auto wrongClass = testRow;
    wrongClass.araPluginClass = "Test ARA Editor"; // the audio class, which hands out no ARA factory
    EXPECT_FALSE (validateAraFactory (source, description, wrongClass, message));
    EXPECT_EQ (message, "The expected ARA factory could not be created.");

    // The factory keeps its module loaded for as long as it is held.
    orvantide::araport::AraFactoryResult held;
    // validateAraFactory fills in the ARA flag and the class name for its request. This direct
    // call has to set both itself.
    description.hasARAExtension = true;
    description.name = "Test ARA Editor Factory";
    // The result is read straight after the call, so the callback has to run before
    // createAraFactoryAsync returns.
    source.createAraFactoryAsync (description, [&held] (auto result) { held = std::move (result); });
    ASSERT_NE (held.araFactory.get(), nullptr);
    EXPECT_EQ (held.araFactory.pluginName(), "Test ARA Editor Factory");
    EXPECT_EQ (held.araFactory.manufacturerName(), "Orvantide Test");
    EXPECT_EQ (held.araFactory.version(), "1.0.16");
    EXPECT_EQ (held.araFactory.factoryId(), "org.orvantide.test.araeditor");
}
