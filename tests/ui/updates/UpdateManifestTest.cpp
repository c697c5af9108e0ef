/*
 * Feeds hand-altered manifests and bare strings to the update parser and its helpers, and pins
 * what they accept, what they refuse and the exact wording of a refusal. The manifest cases mostly
 * start from a good fixture held as a JUCE value tree, edit it in place, turn it into JSON text
 * and parse that for a platform key. The parsed result then goes to isNewerThan, which decides
 * whether the release counts as an update. Link, plain-text, nesting and version rules are also
 * tried directly, so a failure there points at the helper and not at the parser. The tests share
 * no state and can run in any order.
 */
#include "ui/updates/UpdateManifest.h"
#include "ManifestFixture.h"

#include <gtest/gtest.h>

using namespace orvantide::updates;

namespace
{
// The returned reference points into the caller's tree, so setting a property through it edits
// root itself. It needs "latest" to be an object still: getDynamicObject gives null for other
// values, and the dereference has no check.
juce::DynamicObject& latestOf (juce::var& root) { return *root["latest"].getDynamicObject(); }
juce::DynamicObject& componentsOf (juce::var& root)
{
    return *root["latest"]["components"].getDynamicObject();
}
// Reaches the entry under the fixed key "windows". The package cases work because parsing with
// platformKey looks at this same entry; an edit under another platform's key would not be noticed.
juce::DynamicObject& packageOf (juce::var& root)
{
    return *root["latest"]["packages"]["windows"].getDynamicObject();
}

using Change = std::function<void (juce::var&)>;
} // namespace

TEST (UpdateManifest, AGoodManifestIsReadWhole)
{
    const auto manifest = parseUpdateManifest (orvtest::manifestText (orvtest::goodManifest()), platformKey);
    // An assertion, not an expectation: a refused manifest has empty fields, so carrying on would
    // bury the one useful message, the rejection text, under a dozen failed comparisons.
    ASSERT_TRUE (manifest.valid) << manifest.rejection;
    EXPECT_TRUE (manifest.hasPackage);
    EXPECT_EQ (manifest.version, "1.3.0");
    EXPECT_EQ (manifest.released, "2026-12-20");
    EXPECT_EQ (manifest.summary, "Faster lining-up of long Dubs.");
    EXPECT_EQ (manifest.notesUrl, "https://orvantide.example/releases/1.3.0");
    EXPECT_EQ (manifest.downloadUrl, "https://orvantide.example/download");
    EXPECT_EQ (manifest.file, "Orvantide-1.3.0-setup.exe");
    EXPECT_EQ (manifest.bytes, 48123456);
    // 64 hexadecimal digits spell the 32 bytes of a SHA-256 digest.
    EXPECT_EQ (manifest.sha256.length(), 64);
    EXPECT_EQ (manifest.minimumOs, "Windows 10");
    EXPECT_EQ (manifest.minimumLive, "Live 12.3");
    EXPECT_TRUE (isNewerThan (manifest, "1.2.0"));
}

TEST (UpdateManifest, EachCheckHasItsRejection)
{
    struct Case
    {
        // Compared as whole text, so rewording a message in the parser means changing it here too.
        const char* rejection;
        Change change;
    };

    // Each row alters one property, so the rejection can come only from the check it names. Types
    // count as much as values: the text "1" is no substitute for the number 1, and 12.5 is no byte
    // count. The two digests fail for different reasons: "0A1B2C3D" eight times has the right 64
    // characters but capital letters, while "0a1b2c3d" seven times is lower case but only 56 long.
    // "C:setup.exe" has no slash at all and is still refused, because of its drive prefix.
    const Case cases[] = {
        { "unsupported schema", [] (auto& r) { r.getDynamicObject()->setProperty ("schema", "1"); } },
        { "unsupported schema", [] (auto& r) { r.getDynamicObject()->setProperty ("schema", 2); } },
        { "unsupported schema", [] (auto& r) { r.getDynamicObject()->removeProperty ("schema"); } },
        { "wrong product", [] (auto& r) { r.getDynamicObject()->setProperty ("product", "orvantide"); } },
        { "no latest release",
          [] (auto& r) { r.getDynamicObject()->setProperty ("latest", juce::Array<juce::var>()); } },
        { "bad version", [] (auto& r) { latestOf (r).setProperty ("version", "1.3"); } },
        { "bad release date",
          [] (auto& r) { latestOf (r).setProperty ("released", juce::String::repeatedString ("x", 33)); } },
        { "bad release date", [] (auto& r) { latestOf (r).setProperty ("released", "2026\n12"); } },
        { "summary not plain text or too long",
          [] (auto& r) { latestOf (r).setProperty ("summary", juce::String::repeatedString ("y", 281)); } },
        { "notes link is not https",
          [] (auto& r) { latestOf (r).setProperty ("notesUrl", "http://orvantide.example/n"); } },
        { "download link is not https", [] (auto& r) { latestOf (r).setProperty ("downloadUrl", ""); } },
        { "download link is not https", [] (auto& r) { latestOf (r).setProperty ("downloadUrl", 7); } },
        { "no components", [] (auto& r) { latestOf (r).removeProperty ("components"); } },
        { "component runtime does not match the release version",
          [] (auto& r) { componentsOf (r).setProperty ("runtime", "1.3"); } },
        { "component editBridge does not match the release version",
          [] (auto& r) { componentsOf (r).setProperty ("editBridge", "1.2.0"); } },
        { "component deviceProtocol is not a version number",
          [] (auto& r) { componentsOf (r).setProperty ("deviceProtocol", 0); } },
        { "component editBridgeProtocol is not a version number",
          [] (auto& r) { componentsOf (r).setProperty ("editBridgeProtocol", "2"); } },
        { "no packages", [] (auto& r) { latestOf (r).setProperty ("packages", "windows"); } },
        { "bad package entry",
          [] (auto& r) { r["latest"]["packages"].getDynamicObject()->setProperty ("windows", 1); } },
        { "bad package file name", [] (auto& r) { packageOf (r).setProperty ("file", "..\\setup.exe"); } },
        { "bad package file name", [] (auto& r) { packageOf (r).setProperty ("file", "C:setup.exe"); } },
        { "bad package file name", [] (auto& r) { packageOf (r).setProperty ("file", ""); } },
        { "bad package size", [] (auto& r) { packageOf (r).setProperty ("bytes", 0); } },
        { "bad package size", [] (auto& r) { packageOf (r).setProperty ("bytes", 12.5); } },
        { "bad package SHA-256",
          [] (auto& r)
          { packageOf (r).setProperty ("sha256", juce::String::repeatedString ("0A1B2C3D", 8)); } },
        { "bad package SHA-256",
          [] (auto& r)
          { packageOf (r).setProperty ("sha256", juce::String::repeatedString ("0a1b2c3d", 7)); } },
        { "bad minimum requirements", [] (auto& r) { packageOf (r).setProperty ("minimumOs", ""); } },
        { "bad minimum requirements",
          [] (auto& r)
          { packageOf (r).setProperty ("minimumLive", juce::String::repeatedString ("z", 61)); } },
    };

    for (const auto& c : cases)
    {
        const auto manifest = parseUpdateManifest (orvtest::changedManifest (c.change), platformKey);
        EXPECT_FALSE (manifest.valid) << c.rejection;
        EXPECT_EQ (manifest.rejection, c.rejection);
        // A rejected manifest keeps nothing of what it said.
        EXPECT_TRUE (manifest.version.isEmpty() && manifest.downloadUrl.isEmpty() && manifest.file.isEmpty())
            << c.rejection;
        EXPECT_FALSE (manifest.hasPackage);
        // Even a very low running version must not see an update in a refused manifest.
        EXPECT_FALSE (isNewerThan (manifest, "0.0.1"));
    }

    // "[1, 2]", "\"text\"" and "42" are well-formed JSON with the wrong kind of root, while the
    // empty text and the unclosed brace do not parse. Callers get the same rejection for both
    // kinds.
    for (const char* text : { "", "[1, 2]", "\"text\"", "{\"schema\": 1", "42" })
        EXPECT_EQ (parseUpdateManifest (text, platformKey).rejection, "not a JSON object") << text;

    // 1.0 equals 1 in value, but JUCE reads a number with a decimal point as a double, and the
    // schema must be an integer. As the product is absent too, this also shows that the schema is
    // checked first.
    EXPECT_EQ (parseUpdateManifest ("{\"schema\": 1.0}", platformKey).rejection, "unsupported schema");
}

TEST (UpdateManifest, TheSizeIsCheckedBeforeParsing)
{
    const auto text = orvtest::manifestText (orvtest::goodManifest());
    // Spaces after the closing brace are legal JSON and take one byte each, so the result is
    // exactly size bytes long and still parses. The fixture itself must be shorter than size.
    const auto padded = [&text] (int size)
    { return text + juce::String::repeatedString (" ", size - (int) text.getNumBytesAsUTF8()); };

    // The limit is inclusive: 65536 bytes pass and one more is refused.
    EXPECT_TRUE (parseUpdateManifest (padded (65536), platformKey).valid);
    EXPECT_EQ (parseUpdateManifest (padded (65537), platformKey).rejection,
               "manifest larger than 65536 bytes");
    // Too large is reported even for text that is not JSON at all.
    EXPECT_EQ (parseUpdateManifest (juce::String::repeatedString ("[", 70000), platformKey).rejection,
               "manifest larger than 65536 bytes");
}

TEST (UpdateManifest, DeepNestingIsRefusedBeforeParsing)
{
    // Small enough to pass the size check, deep enough to overflow a thread's stack if parsed.
    EXPECT_EQ (parseUpdateManifest (juce::String::repeatedString ("[", 60000), platformKey).rejection,
               "not a JSON object");
    // The repeated piece is 5 characters long, so this text has 5 + 12000 * 5 = 60005 bytes. That
    // is below the size limit, which leaves the refusal to the nesting check. Objects have to
    // count as levels just as arrays do.
    EXPECT_EQ (parseUpdateManifest ("{\"a\":" + juce::String::repeatedString ("{\"a\":", 12000), platformKey)
                   .rejection,
               "not a JSON object");
    EXPECT_EQ (
        parseUpdateManifest (juce::String::repeatedString ("[", maxJsonDepth + 1), platformKey).rejection,
        "not a JSON object");

    // Brackets inside texts are not nesting, escaped quotes included.
    const auto bracketed = orvtest::changedManifest (
        [] (auto& r)
        {
            // The summary starts with a quote, which the JSON text holds as a backslash and a
            // quote. A scan that took it for the end of the string would go on to count 4 + 40 =
            // 44 opening brackets that never close.
            r["latest"].getDynamicObject()->setProperty ("summary",
                                                         "\"[[[[" + juce::String::repeatedString ("{", 40));
        });
    const auto manifest = parseUpdateManifest (bracketed, platformKey);
    EXPECT_TRUE (manifest.valid) << manifest.rejection;
    EXPECT_TRUE (manifest.summary.startsWith ("\"[[[[{{"));
    // The limit itself is allowed: four levels pass with a limit of 4, five do not.
    EXPECT_TRUE (isShallowJson ("[[[[]]]]", 4));
    EXPECT_FALSE (isShallowJson ("[[[[[]]]]]", 4));
}

TEST (UpdateManifest, WithoutAWindowsPackageItIsValidButNeverNewer)
{
    // The entry may be absent or null, and both mean that there is no package; a value of another
    // type, such as 1, is refused as a bad entry instead. The lambdas are wrapped in Change
    // because each has its own type, and the braced list needs a single one.
    for (const Change& change :
         { Change ([] (auto& r) { r["latest"]["packages"].getDynamicObject()->removeProperty ("windows"); }),
           Change ([] (auto& r)
                   { r["latest"]["packages"].getDynamicObject()->setProperty ("windows", juce::var()); }) })
    {
        const auto manifest = parseUpdateManifest (orvtest::changedManifest (change), platformKey);
        EXPECT_TRUE (manifest.valid) << manifest.rejection;
        EXPECT_FALSE (manifest.hasPackage);
        EXPECT_EQ (manifest.version, "1.3.0");
        // 1.3.0 is above 1.2.0, so only the absent package can make this false. Whoever offers an
        // update can therefore rely on there being a file to fetch.
        EXPECT_FALSE (isNewerThan (manifest, "1.2.0"));
    }

    // Another platform's package is not this program's.
    EXPECT_FALSE (parseUpdateManifest (orvtest::manifestText (orvtest::goodManifest()), "macos").hasPackage);
}

TEST (UpdateManifest, AcceptedLinks)
{
    // The scheme is matched in lower case only, and a host must follow it. User names,
    // backslashes, blanks, control characters, quotes and angle brackets are refused wherever they
    // stand. The prefix with its last slash is 26 characters, so the two long links come to 2048
    // characters, which pass, and 2049, which do not.
    const std::pair<juce::String, bool> cases[] = {
        { "https://orvantide.example/download", true },
        { "https://orvantide.example", true },
        { "https://orvantide.example/a?b=c#d", true },
        { "http://orvantide.example/download", false },
        { "HTTPS://orvantide.example/", false },
        { "https://", false },
        { "https:///path", false },
        { "https://user@orvantide.example/", false },
        { "https://orvantide.example\\@evil.example/", false },
        { "https://orvantide.example/a b", false },
        { "https://orvantide.example/a\tb", false },
        { "https://orvantide.example/\"x\"", false },
        { "https://orvantide.example/<x>", false },
        { "https://orvantide.example/a\r\nb", false },
        { "https://orvantide.example/" + juce::String::repeatedString ("a", 2048 - 26), true },
        { "https://orvantide.example/" + juce::String::repeatedString ("a", 2048 - 25), false },
        { "file:///C:/setup.exe", false },
        { "", false },
    };

    for (const auto& [link, accepted] : cases)
        EXPECT_EQ (isAcceptedHttpsUrl (link), accepted) << link << " (" << link.length() << ")";
}

TEST (UpdateManifest, PlainText)
{
    EXPECT_TRUE (isPlainText ("", 0));
    // The limit counts characters, not bytes: the accented letter and the dash count as one each,
    // so the text has nine and fails with a limit of 8.
    EXPECT_TRUE (isPlainText (juce::String::fromUTF8 ("Caf\xc3\xa9 \xe2\x80\x94 ok"), 9));
    EXPECT_FALSE (
        isPlainText (juce::String::fromUTF8 ("Caf\xc3\xa9 \xe2\x80\x94 ok"), 8)); // 9 characters in 13 bytes
    EXPECT_FALSE (isPlainText ("tab\there", 60));
    // 0x7f is the delete control character and is refused, while 0xa0, the no-break space, counts
    // as text.
    EXPECT_FALSE (isPlainText (juce::String::charToString (0x7f), 60));
    EXPECT_TRUE (isPlainText (juce::String::charToString (0xa0), 60));
}

TEST (UpdateManifest, ReleaseVersionsParse)
{
    struct Case
    {
        const char* text;
        bool ok;
        int major, minor, patch;
        const char* label;
        int number;
    };

    // A leading zero is dropped, and a label is folded to lower case, so "RC" comes out as "rc". A
    // number may have six digits at most here: 999999 passes and 1000000 fails. A suffix needs a
    // label of letters, a dot and exactly one number.
    const Case cases[] = {
        { "1.2.0", true, 1, 2, 0, "", 0 },
        { "01.2.3", true, 1, 2, 3, "", 0 },
        { "1.3.0-beta.2", true, 1, 3, 0, "beta", 2 },
        { "1.3.0-RC.10", true, 1, 3, 0, "rc", 10 },
        { "999999.0.0", true, 999999, 0, 0, "", 0 },
        { "1000000.0.0", false, 0, 0, 0, "", 0 },
        { "1.2", false, 0, 0, 0, "", 0 },
        { "1.2.3.4", false, 0, 0, 0, "", 0 },
        { "1..3", false, 0, 0, 0, "", 0 },
        { "1.2.x", false, 0, 0, 0, "", 0 },
        { "1.2.3-beta", false, 0, 0, 0, "", 0 },
        { "1.2.3-beta.", false, 0, 0, 0, "", 0 },
        { "1.2.3-beta.2.1", false, 0, 0, 0, "", 0 },
        { "1.2.3-b3ta.2", false, 0, 0, 0, "", 0 },
        { "1.2.3-.2", false, 0, 0, 0, "", 0 },
        { " 1.2.3", false, 0, 0, 0, "", 0 },
        { "", false, 0, 0, 0, "", 0 },
    };

    for (const auto& c : cases)
    {
        ReleaseVersion version;
        // No accepted version has a negative part, so finding -1 afterwards proves that a failed
        // parse did not write to the caller's value.
        version.major = -1;
        EXPECT_EQ (parseReleaseVersion (c.text, version), c.ok) << c.text;
        if (! c.ok)
        {
            EXPECT_EQ (version.major, -1) << c.text; // left as it was
            continue;
        }
        EXPECT_EQ (version.major, c.major) << c.text;
        EXPECT_EQ (version.minor, c.minor) << c.text;
        EXPECT_EQ (version.patch, c.patch) << c.text;
        EXPECT_EQ (version.label, c.label) << c.text;
        EXPECT_EQ (version.labelNumber, c.number) << c.text;
    }
}

TEST (UpdateManifest, NewerMeansStrictlyGreater)
{
    // Columns are the published version, the running version and the expected answer. Parts
    // compare as numbers, so 1.10.0 beats 1.9.9 because 10 is above 9. With equal parts a plain
    // release beats a labelled one, and the label decides before its number: beta.1 is above
    // alpha.9. A running version that cannot be parsed gives no update.
    const std::tuple<const char*, const char*, bool> cases[] = {
        { "1.2.1", "1.2.0", true },
        { "1.2.0", "1.2.0", false },
        { "1.2.0", "1.2.0-rc.4", true },
        { "1.2.0-rc.4", "1.2.0", false },
        { "1.10.0", "1.9.9", true },
        { "2.0.0", "1.99.99", true },
        { "1.2.0-beta.1", "1.2.0-alpha.9", true },
        { "1.2.0-rc.1", "1.2.0-beta.7", true },
        { "1.2.0-beta.3", "1.2.0-beta.2", true },
        { "1.2.0-beta.2", "1.2.0-beta.2", false },
        { "1.1.9", "1.2.0", false },
        { "1.3.0", "not a version", false },
    };

    for (const auto& [published, current, newer] : cases)
    {
        // The fixture has to put the published version into the runtime and editBridge components
        // as well, or the parser would refuse the manifest for a mismatch.
        const auto manifest =
            parseUpdateManifest (orvtest::manifestText (orvtest::goodManifest (published)), platformKey);
        ASSERT_TRUE (manifest.valid) << manifest.rejection;
        EXPECT_EQ (isNewerThan (manifest, current), newer) << published << " vs " << current;
    }
}
