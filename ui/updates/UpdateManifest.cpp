/*
 * Turns the text of a release manifest into a checked ReleaseManifest and decides whether it
 * describes something newer than a given version. parseUpdateManifest limits size and nesting,
 * parses, then hands the "latest" object to readRelease and the platform's entry to readPackage.
 * Both fill the same manifest and return an empty string on success or the reason for refusal. A
 * failure goes out through rejected, which starts from a fresh object, so half-filled fields never
 * reach the caller. isNewerThan works on the finished result, and no state is kept between calls.
 */
#include "ui/updates/UpdateManifest.h"

namespace orvantide::updates
{
namespace
{
    /** A field of another JSON type than a string reads as empty. */
    juce::String stringField (const juce::var& object, const char* name)
    {
        const auto& value = object[name];
        return value.isString() ? value.toString() : juce::String();
    }

    /** A field that is not a JSON integer reads as absent. */
    std::optional<juce::int64> integerField (const juce::var& object, const char* name)
    {
        const auto& value = object[name];
        if (value.isInt() || value.isInt64())
            return (juce::int64) value;
        return std::nullopt;
    }

    bool isObject (const juce::var& value)
    {
        return value.getDynamicObject() != nullptr && ! value.isArray();
    }

    bool isDecimalNumber (const juce::String& text, int maxDigits)
    {
        return text.isNotEmpty() && text.length() <= maxDigits && text.containsOnly ("0123456789");
    }

    bool isAsciiLetters (const juce::String& text)
    {
        return text.isNotEmpty()
               && text.containsOnly ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ");
    }

    bool isSha256 (const juce::String& text)
    {
        // Upper-case digits are refused, not folded, so an accepted hash has exactly one spelling.
        return text.length() == 64 && text.containsOnly ("0123456789abcdef");
    }

    bool isPackageFileName (const juce::String& text)
    {
        // Refusing both slashes and the colon keeps directory and drive parts out of the name.
        return text.isNotEmpty() && ! text.containsAnyOf ("/\\:") && isPlainText (text, 200);
    }

    bool isRequirement (const juce::String& text) { return text.isNotEmpty() && isPlainText (text, 60); }

    ReleaseManifest rejected (const juce::String& why)
    {
        ReleaseManifest manifest;
        manifest.rejection = why;
        return manifest;
    }

    /** The release part of the manifest, or the rejection text. */
    juce::String readRelease (const juce::var& latest, ReleaseManifest& manifest)
    {
        // Parsed only to prove the form. The manifest keeps the text, and isNewerThan parses it
        // again.
        ReleaseVersion version;
        manifest.version = stringField (latest, "version");
        if (! parseReleaseVersion (manifest.version, version))
            return "bad version";

        // Optional: a missing date reads as empty, which isPlainText accepts. The summary below
        // behaves the same way.
        manifest.released = stringField (latest, "released");
        if (! isPlainText (manifest.released, 32))
            return "bad release date";

        manifest.summary = stringField (latest, "summary").trim();
        if (! isPlainText (manifest.summary, 280))
            return "summary not plain text or too long";

        // The notes link may be missing, but one that is present must pass. The download link
        // below has no such exception, so an empty one rejects the manifest.
        manifest.notesUrl = stringField (latest, "notesUrl");
        if (manifest.notesUrl.isNotEmpty() && ! isAcceptedHttpsUrl (manifest.notesUrl))
            return "notes link is not https";

        manifest.downloadUrl = stringField (latest, "downloadUrl");
        if (! isAcceptedHttpsUrl (manifest.downloadUrl))
            return "download link is not https";

        const auto& components = latest["components"];
        if (! isObject (components))
            return "no components";

        // Compared as text, not as parsed versions: "1.04.0" and "1.4.0" parse alike but do not
        // match here.
        for (const char* name : { "runtime", "device", "editBridge" })
            if (stringField (components, name) != manifest.version)
                return "component " + juce::String (name) + " does not match the release version";

        // These numbers are only checked for being integers of at least 1; they are not stored in
        // the manifest.
        for (const char* name : { "deviceProtocol", "compatibility", "editBridgeProtocol" })
            if (const auto number = integerField (components, name); ! number || *number < 1)
                return "component " + juce::String (name) + " is not a version number";

        return {};
    }

    /** The platform's package, or the rejection text. */
    juce::String readPackage (const juce::var& entry, ReleaseManifest& manifest)
    {
        if (! isObject (entry))
            return "bad package entry";

        manifest.file = stringField (entry, "file");
        if (! isPackageFileName (manifest.file))
            return "bad package file name";

        // A size written as a string, such as "1024", reads as absent and is refused like zero or
        // a negative one.
        const auto bytes = integerField (entry, "bytes");
        if (! bytes || *bytes <= 0)
            return "bad package size";
        manifest.bytes = *bytes;

        manifest.sha256 = stringField (entry, "sha256");
        if (! isSha256 (manifest.sha256))
            return "bad package SHA-256";

        manifest.minimumOs = stringField (entry, "minimumOs");
        manifest.minimumLive = stringField (entry, "minimumLive");
        if (! isRequirement (manifest.minimumOs) || ! isRequirement (manifest.minimumLive))
            return "bad minimum requirements";

        // Set last, so hasPackage is true only after each package field has passed.
        manifest.hasPackage = true;
        return {};
    }

    // Returns -1, 0 or 1. The three numbers decide first and compare as integers, so 1.10.0 ranks
    // above 1.9.9.
    int compareVersions (const ReleaseVersion& a, const ReleaseVersion& b)
    {
        for (const auto& [x, y] :
             { std::pair{ a.major, b.major }, { a.minor, b.minor }, { a.patch, b.patch } })
            if (x != y)
                return x < y ? -1 : 1;

        // With equal numbers, a version without a label ranks above a labelled one: 2.0.0 is newer
        // than 2.0.0-beta.3.
        if (a.label.isEmpty() != b.label.isEmpty())
            return a.label.isEmpty() ? 1 : -1;

        // parseReleaseVersion has lower-cased both labels, so byte order is alphabetical order and
        // "alpha" ranks below "beta".
        if (a.label != b.label)
            return std::strcmp (a.label.toRawUTF8(), b.label.toRawUTF8()) < 0 ? -1 : 1;

        // The label number is compared as an integer too, so beta.10 is newer than beta.9.
        return a.labelNumber == b.labelNumber ? 0 : (a.labelNumber < b.labelNumber ? -1 : 1);
    }
} // namespace

ReleaseManifest parseUpdateManifest (const juce::String& text, const juce::String& platform)
{
    if (text.getNumBytesAsUTF8() > (size_t) maxManifestBytes)
        return rejected ("manifest larger than " + juce::String (maxManifestBytes) + " bytes");

    juce::var root;
    // The order of these tests matters: short-circuiting keeps a text that is too deep away from
    // the recursive parser.
    if (! isShallowJson (text, maxJsonDepth) || juce::JSON::parse (text, root).failed() || ! isObject (root))
        return rejected ("not a JSON object");

    if (const auto schema = integerField (root, "schema"); ! schema || *schema != 1)
        return rejected ("unsupported schema");

    if (stringField (root, "product") != "Orvantide")
        return rejected ("wrong product");

    const auto& latest = root["latest"];
    if (! isObject (latest))
        return rejected ("no latest release");

    ReleaseManifest manifest;

    if (const auto why = readRelease (latest, manifest); why.isNotEmpty())
        return rejected (why);

    const auto& packages = latest["packages"];
    if (! isObject (packages))
        return rejected ("no packages");

    // An absent entry (or a null one, which counts as missing) is a release without a
    // package for this platform.
    const auto& entry = packages[juce::Identifier (platform)];
    // Without an entry the manifest can still be valid, with hasPackage left false. A present but
    // faulty entry rejects the whole manifest, including the release fields already read.
    if (! entry.isVoid())
        if (const auto why = readPackage (entry, manifest); why.isNotEmpty())
            return rejected (why);

    manifest.valid = true;
    return manifest;
}

// Splits at the first hyphen, then at dots. "1.4.0-Beta.2" gives 1, 4, 0, the label "beta" and the
// label number 2, while "1.4" fails for having two parts. The result is built in a local and
// copied out at the end, so a failed call leaves the caller's version untouched.
bool parseReleaseVersion (const juce::String& text, ReleaseVersion& version)
{
    // Kept apart from the suffix text because "1.2.0-" has an empty suffix, which must fail below
    // and not pass as a plain release.
    const auto hasSuffix = text.containsChar ('-');
    const auto core = text.upToFirstOccurrenceOf ("-", false, false);
    const auto parts = juce::StringArray::fromTokens (core, ".", "");

    if (parts.size() != 3)
        return false;

    // Six digits at most means 999999 at most, so getIntValue cannot overflow. An empty part, as
    // in "1..0", fails here as well.
    for (const auto& part : parts)
        if (! isDecimalNumber (part, 6))
            return false;

    ReleaseVersion parsed;
    parsed.major = parts[0].getIntValue();
    parsed.minor = parts[1].getIntValue();
    parsed.patch = parts[2].getIntValue();

    if (hasSuffix)
    {
        const auto suffix = text.fromFirstOccurrenceOf ("-", false, false);
        const auto label = suffix.upToFirstOccurrenceOf (".", false, false);
        const auto number = suffix.fromFirstOccurrenceOf (".", false, false);

        // The number is everything after the suffix's first dot, so "beta.1.2" yields "1.2" and
        // fails the digit test.
        if (! suffix.containsChar ('.') || ! isAsciiLetters (label) || ! isDecimalNumber (number, 6))
            return false;

        parsed.label = label.toLowerCase();
        parsed.labelNumber = number.getIntValue();
    }

    version = parsed;
    return true;
}

bool isNewerThan (const ReleaseManifest& manifest, const juce::String& currentVersion)
{
    ReleaseVersion published, current;

    // A current version that does not parse gives false, so nothing is reported as newer than it.
    if (! manifest.valid || ! manifest.hasPackage || ! parseReleaseVersion (manifest.version, published)
        || ! parseReleaseVersion (currentVersion, current))
        return false;

    return compareVersions (published, current) > 0;
}

bool isAcceptedHttpsUrl (const juce::String& text)
{
    // The scheme test is case-sensitive, so a link with an upper-case scheme is refused.
    if (! text.startsWith ("https://") || text.length() > 2048)
        return false;

    // The host part runs up to the next slash and still includes a port. An at sign is refused
    // only in this part; later in the path it may appear.
    const auto host =
        text.fromFirstOccurrenceOf ("https://", false, false).upToFirstOccurrenceOf ("/", false, false);

    if (host.isEmpty() || host.containsAnyOf (" @\\"))
        return false;

    return ! text.containsAnyOf (" \t\r\n\"<>");
}

// Empty text passes, so callers that need a value test for that themselves. The limit counts
// characters, not UTF-8 bytes.
bool isPlainText (const juce::String& text, int maxCharacters)
{
    if (text.length() > maxCharacters)
        return false;

    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        if (c < 0x20 || c == 0x7f)
            return false;
    }

    return true;
}

// Scans once with a counter and no recursion, so its own stack use does not grow with the text. It
// judges nesting only and leaves malformed JSON to the parser.
bool isShallowJson (const juce::String& text, int maxDepth)
{
    int depth = 0;
    bool inString = false;

    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();

        if (inString)
        {
            // Skipping the character after a backslash keeps an escaped quote from ending the
            // string. The end test stops a trailing backslash from moving the pointer past the
            // terminator.
            if (c == '\\' && ! p.isEmpty())
                p.getAndAdvance();
            else if (c == '"')
                inString = false;
        }
        else if (c == '"')
            inString = true;
        else if (c == '[' || c == '{')
        {
            // Counted before the comparison: with a limit of 16 the sixteenth open bracket passes
            // and the seventeenth fails.
            if (++depth > maxDepth)
                return false;
        }
        else if (c == ']' || c == '}')
            --depth;
    }

    return true;
}
} // namespace orvantide::updates
