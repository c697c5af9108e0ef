/*
 * Checks the text form of the discovery cache and the rules by which it is read back. One
 * well-formed entry is turned into text by formatDiscoveryCache(), changed in single places with
 * replaced(), and given to parseDiscoveryCache(), which yields either the whole content or
 * nothing. The last test leaves the text aside and checks when a candidate counts as the same as a
 * cached entry.
 */
#include "plugins/DiscoveryCache.h"

#include <gtest/gtest.h>

using namespace orvantide::plugins;

namespace
{
/** A supported VocAlign Pro entry as a scan writes it. */
DiscoveryCacheEntry vocAlignProEntry()
{
    // The fields agree with one another as the reader demands: a supported state goes with ARA
    // capability, a non-zero id and a version the catalog accepts. A change to one of them can
    // make the tests that start from a valid file fail.
    DiscoveryCacheEntry entry;
    auto& record = entry.record;
    record.integrationId = "integration.synchroarts.vocalign-pro.vst3";
    record.product = 0;
    record.name = "VocAlign Pro";
    record.manufacturer = "Synchro Arts";
    record.path = "C:\\Program Files\\Common Files\\VST3\\VocAlign6Pro.vst3";
    record.description.pluginFormatName = "VST3";
    record.description.version = "6.1.32";
    record.description.deprecatedUid = -17;
    record.description.uniqueId = 1234567;
    record.qualifiedVersion = "6.1.32";
    record.identityToken = "42";
    record.state = IntegrationState::supported;
    record.compatibility = IntegrationCompatibility::compatible;
    record.failure = "Exact identity and qualified version matched repository evidence.";
    record.araCapable = true;
    record.launchVisible = true;
    record.loadValidationPermitted = true;
    // The last value is 2^63 - 1, the largest a signed 64-bit integer holds. A JSON reader that
    // went through a double would round it up to 9223372036854775808, so it shows whether the
    // fingerprint survives exactly.
    entry.metadata = { true, 0, 1700000000000, 9223372036854775807ull };
    return entry;
}

// Uses the platform and architecture of the running program, because a file made for another
// platform is refused.
std::string validFile()
{
    return formatDiscoveryCache ({ vocAlignProEntry() }, cachePlatformName(), cacheArchitectureName());
}

std::string replaced (std::string text, const std::string& from, const std::string& to)
{
    // Changes the first match alone. Text that is not found fails the test, since a case would
    // otherwise go on with the valid file and prove nothing about its rule.
    const auto at = text.find (from);
    EXPECT_NE (at, std::string::npos) << from;
    return at == std::string::npos ? text : text.replace (at, from.size(), to);
}
} // namespace

TEST (DiscoveryCache, AWrittenFileReadsBackAsItWasWritten)
{
    const auto text = validFile();
    EXPECT_EQ (text.find ('\n'), std::string::npos);
    // The fingerprint is written as a string and stands last in the entry, which the case that
    // cuts it out together with the comma before it relies on.
    EXPECT_NE (text.find ("\"metadataFingerprint\":\"9223372036854775807\"}]}"), std::string::npos);
    // A search backwards from position 0 can match just at the start, so this tests for a prefix.
    EXPECT_EQ (text.rfind ("{\"schemaVersion\":5,\"catalogVersion\":16,\"platform\":", 0), 0u);

    const auto read = parseDiscoveryCache (text);
    ASSERT_TRUE (read.has_value());
    ASSERT_EQ (read->entries.size(), 1u);

    const auto& entry = read->entries[0];
    const auto expected = vocAlignProEntry();
    EXPECT_EQ (entry.metadata, expected.metadata);
    EXPECT_EQ (entry.record.path, expected.record.path);
    EXPECT_EQ (entry.record.description.deprecatedUid, -17);
    EXPECT_EQ (entry.record.state, IntegrationState::supported);
    // vocAlignProEntry() sets neither this flag nor hasARAExtension; both are expected of the
    // reader.
    EXPECT_TRUE (entry.record.fromCache);
    EXPECT_TRUE (entry.record.description.hasARAExtension);
}

TEST (DiscoveryCache, OneBrokenRuleMakesTheWholeFileUnusable)
{
    const auto valid = validFile();
    // Each case departs from the valid text in one respect and says whether the file may still be
    // used. The reader is lenient in a few places: the schema number may be a string, and 6.2.0
    // passes where 6.1.32 was written because the major version is the same, while 7.0.0 does not.
    const struct
    {
        const char* what;
        std::string text;
        bool usable;
    } cases[] = {
        { "as written", valid, true },
        { "schema as the string 5",
          replaced (valid, "\"schemaVersion\":5", "\"schemaVersion\":\"5\""),
          true },
        { "schema 4", replaced (valid, "\"schemaVersion\":5", "\"schemaVersion\":4"), false },
        { "an extra top-level key",
          replaced (valid, "\"catalogVersion\":16,", "\"catalogVersion\":16,\"x\":1,"),
          false },
        { "entries twice",
          replaced (valid, "\"catalogVersion\":16,", "\"catalogVersion\":16,\"entries\":[],"),
          false },
        { "no platform",
          replaced (valid, "\"platform\":\"" + cachePlatformName().toStdString() + "\",", ""),
          false },
        { "made on another platform",
          replaced (valid,
                    "\"platform\":\"" + cachePlatformName().toStdString() + "\",",
                    "\"platform\":\"elsewhere\","),
          false },
        { "an entry repeating a key",
          replaced (valid, "\"module\":\"align\",", "\"module\":\"align\",\"module\":\"align\","),
          false },
        { "an entry without its fingerprint",
          replaced (valid, ",\"metadataFingerprint\":\"9223372036854775807\"", ""),
          false },
        { "exists as the number 1", replaced (valid, "\"exists\":true", "\"exists\":1"), false },
        { "an id outside the catalog",
          replaced (valid, "integration.synchroarts.vocalign-pro.vst3", "ara.other.editor"),
          false },
        { "a TELVA version of the same major",
          replaced (valid, "\"qualifiedVersion\":\"6.1.32\"", "\"qualifiedVersion\":\"6.2.0\""),
          true },
        { "a TELVA version of another major",
          replaced (valid, "\"qualifiedVersion\":\"6.1.32\"", "\"qualifiedVersion\":\"7.0.0\""),
          false },
        { "supported but not ARA-capable",
          replaced (valid, "\"araCapable\":true", "\"araCapable\":false"),
          false },
        { "supported with both ids 0",
          replaced (replaced (valid, "\"deprecatedUid\":-17", "\"deprecatedUid\":0"),
                    "\"uniqueId\":1234567",
                    "\"uniqueId\":0"),
          false },
        { "an unknown state text",
          replaced (valid, "\"state\":\"supported\"", "\"state\":\"Supported\""),
          false },
        { "a name of another plug-in",
          replaced (valid, "\"name\":\"VocAlign Pro\"", "\"name\":\"Melodyne\""),
          false },
    };

    // EXPECT lets the remaining cases run after one has failed, and the text names the case.
    for (const auto& c : cases)
        EXPECT_EQ (parseDiscoveryCache (c.text).has_value(), c.usable) << c.what;

    // Each entry is valid by itself; the repetition is what makes the file unusable.
    auto twice = vocAlignProEntry();
    EXPECT_FALSE (parseDiscoveryCache (
        formatDiscoveryCache ({ twice, twice }, cachePlatformName(), cacheArchitectureName())))
        << "the same integration, path and source twice";
}

TEST (DiscoveryCache, AnUnsupportedVersionIsReadAsArCapable)
{
    auto entry = vocAlignProEntry();
    entry.record.state = IntegrationState::unsupportedVersion;
    // Written as false and read back as true. For a supported entry the same false makes the whole
    // file unusable, so the rule depends on the state.
    entry.record.araCapable = false;
    entry.record.qualifiedVersion = "6.1.29|6.1.32";

    const auto read =
        parseDiscoveryCache (formatDiscoveryCache ({ entry }, cachePlatformName(), cacheArchitectureName()));
    ASSERT_TRUE (read.has_value());
    EXPECT_TRUE (read->entries[0].record.araCapable);
}

TEST (DiscoveryCache, ACandidateMatchesOnlyItsOwnUnchangedEntry)
{
    const auto entry = vocAlignProEntry();
    const auto* row =
        orvantide::discovery::findWindowsCatalogEntry (entry.record.integrationId.toStdString());
    // The row is dereferenced in the calls below, so the test has to stop here if the catalog
    // doesn't know the id.
    ASSERT_NE (row, nullptr);
    const std::vector<DiscoveryCacheEntry> entries{ entry };

    EXPECT_TRUE (candidateMatchesCache (
        entries, *row, entry.record.path, IntegrationSource::automatic, entry.metadata));

    // One millisecond of difference in the time of change is enough to make the entry stale; the
    // rest of the metadata stays equal.
    auto changed = entry.metadata;
    changed.modifiedMillis += 1;
    EXPECT_FALSE (
        candidateMatchesCache (entries, *row, entry.record.path, IntegrationSource::automatic, changed));
    // The path and the metadata are the same here, so the source alone decides.
    EXPECT_FALSE (
        candidateMatchesCache (entries, *row, entry.record.path, IntegrationSource::custom, entry.metadata));
    EXPECT_FALSE (candidateMatchesCache (
        entries, *row, entry.record.path.toUpperCase(), IntegrationSource::automatic, entry.metadata))
        << "the same file under another spelling finds the entry, but its path text must be equal";
}
