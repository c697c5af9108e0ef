/*
 * Writes and reads the session data of two aligner plug-ins: length-framed, zlib-compressed XML
 * for VocAlign 7, and zero-terminated JSON for Sync Vx. Rows become a session XML and a region map
 * that share freshly made ids; reading goes back through framing, inflation and XML checks to the
 * ids of the Guide and its Dubs, which holdsTracks compares with the rows. Sync Vx JSON is
 * searched for role flags, which are either tested or switched on and written out again. No state
 * is kept between calls, and pointers into a parsed JSON tree hold only while its root lives.
 */
#include "align/AlignerSessionData.h"

#include "records/RecordJson.h"
#include "shared/JsonShape.h"
#include "shared/Utf8Text.h"
#include "shared/XmlShape.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

namespace orvantide::align
{
namespace
{
    constexpr std::array<std::uint8_t, 4> vocAlign7Magic{ 'V', 'A', '7', 0 };
    constexpr const char* xmlDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n";
    // The "param_id" values of the role flags: 515 is looked up on track 0, the other two on each
    // later track. The check reads 515 and 579 only, while the writer sets all three.
    constexpr int syncVxGuideReference = 515;
    constexpr int syncVxFollowsReference = 579;
    constexpr int syncVxFollowsReferenceToo = 1967;
    /** The deepest nesting of an archive's XML or JSON that is handed to the framework's
        parsers, which recurse once per level: the archives need a handful of levels. */
    constexpr int maxSessionDepth = 64;

    // Track and process ids are dashed and upper case; region and alignment ids are plain
    // lower-case hex digits.
    juce::String trackGuid() { return juce::Uuid().toDashedString().toUpperCase(); }
    juce::String regionGuid() { return juce::Uuid().toString().toLowerCase(); }
    juce::String seconds (double value) { return juce::String (value, 6); }

    // Starts with a space, so calls can be chained straight after a tag name. Only the value is
    // escaped; the name must already be valid XML.
    juce::String attribute (const char* name, const juce::String& value)
    {
        return juce::String (" ") + name + "=\"" + escapeXmlText (value) + "\"";
    }

    void appendLittleEndian64 (juce::MemoryOutputStream& out, std::uint64_t value)
    {
        out.writeInt64 (static_cast<juce::int64> (value));
    }

    // The counterpart of inflateWithCap. The length is the UTF-8 byte count without the
    // terminator, so no zero byte enters the stream.
    juce::MemoryBlock deflate (const juce::String& text)
    {
        juce::MemoryOutputStream compressed;
        {
            // The inner scope ends the compressor before the block is copied, so its last bytes
            // are in the buffer by then.
            juce::GZIPCompressorOutputStream zlib (compressed, 9);
            zlib.write (text.toRawUTF8(), text.getNumBytesAsUTF8());
            zlib.flush();
        }
        return compressed.getMemoryBlock();
    }

    /** Inflates a zlib stream; false once the output would pass the cap. */
    bool inflateWithCap (const void* data, std::size_t size, std::size_t cap, juce::MemoryBlock& out)
    {
        juce::MemoryInputStream source (data, size, false);
        juce::GZIPDecompressorInputStream zlib (
            &source, false, juce::GZIPDecompressorInputStream::zlibFormat);
        std::array<char, 16384> chunk{};

        for (;;)
        {
            const auto read = zlib.read (chunk.data(), static_cast<int> (chunk.size()));

            // The end of the stream and a decoding failure both stop here with what came out so
            // far; besides the cap, only an empty result is reported as a failure.
            if (read <= 0)
                break;

            // Tested before appending, so the output never exceeds the cap; a result of exactly
            // cap bytes is still accepted.
            if (out.getSize() + static_cast<std::size_t> (read) > cap)
                return false;

            out.append (chunk.data(), static_cast<std::size_t> (read));
        }

        return out.getSize() > 0;
    }

    // Goes from the highest byte down, so bytes 10 02 00 00 00 00 00 00 (hex) give 0x0210, which
    // is 528. The caller must have checked that eight bytes are there.
    std::uint64_t readLittleEndian64 (const std::uint8_t* bytes)
    {
        std::uint64_t value = 0;

        for (int i = 7; i >= 0; --i)
            value = (value << 8) | bytes[i];

        return value;
    }

    // Looks at direct children only and returns the first match, or nullptr; the element stays
    // owned by the parent.
    juce::XmlElement* childIgnoringCase (const juce::XmlElement& parent, const juce::String& tag)
    {
        for (auto* child : parent.getChildIterator())
            if (child->getTagName().equalsIgnoreCase (tag))
                return child;

        return nullptr;
    }

    // The ids of one Dub, made once because the track and its alignment must name the same region
    // and process. Entry i - 1 belongs to row i, as the Guide has no entry.
    struct DubTrackIds
    {
        juce::String trackGuid;
        juce::String regionGuid;
        juce::String processGuid;
    };

    // The same settings for each Dub: timing is matched, pitch is not.
    juce::String processSettingsXml()
    {
        return "<processSettings>"
               "<timing matchTiming=\"1\" maxDifferenceMs=\"0.0\" alignmentRule=\"NormalFlexibility\" "
               "smartAlign=\"1\" maxShift=\"NoLimit\" highResolution=\"0\"/>"
               "<pitch matchPitch=\"0\" tightnessOfPitch=\"2.0\" tuningStrength=\"100.0\" "
               "pitchMode=\"NearestOctave\" strengthOfPitchCorrection=\"100.0\" variation=\"10.0\" "
               "pitchMatchingMode=\"MatchAllToGuide\" displayMode=\"Dialog\" "
               "offsetOfPitchCorrection=\"0.0\"/>"
               "<other guidePitchRange=\"Normal\" dubPitchRange=\"Normal\" formantShift=\"0\" "
               "formantShiftAmount=\"0.0\"/>"
               "</processSettings>";
    }

    // Leaves the element open: the caller may add attributes and must close it. A Dub's region
    // gets its Guide region and process id this way.
    juce::String regionXml (const SessionTrackRow& row, const juce::String& guid)
    {
        return "<region" + attribute ("guid", guid) + attribute ("audioModificationId", row.id)
               + attribute ("name", row.name) + attribute ("start", seconds (row.start))
               + attribute ("duration", seconds (row.duration))
               + " offset=\"0.0\" renderState=\"Original\" hasTrackRegion=\"1\"";
    }

    // Needs at least the Guide row, and one entry in dubs for each further row, since both loops
    // index dubs by row number minus one.
    juce::String sessionXml (const std::vector<SessionTrackRow>& rows,
                             const juce::String& guideTrack,
                             const juce::String& guideRegion,
                             const std::vector<DubTrackIds>& dubs)
    {
        const auto& guide = rows.front();
        juce::String xml = xmlDeclaration;
        // The next number follows the last track's: three rows take numbers 1 to 3, so this states
        // 4.
        xml << "<session formatVersion=\"1\" name=\"\" bypass=\"0\" isARA=\"1\" isAudioSuite=\"0\""
            << attribute ("nextTrackNumber", juce::String (static_cast<int> (rows.size()) + 1))
            << " nextGuideNumber=\"2\"><tracks>";
        xml << "<track" << attribute ("guid", guideTrack) << attribute ("name", guide.name)
            << " orderIndex=\"0\" roleAssignmentIsImmutable=\"0\" isCapturing=\"0\" isProcessing=\"0\""
               " groupIndex=\"0\" autoTrackNumber=\"1\" autoGuideNumber=\"1\">"
            << vocAlign7RegionsXml (guide, guideRegion)
            << "<RoleAssignmentValue role=\"Guide\" __propertyName__=\"roleAssignment\"/></track>";

        // For three rows, the last pass has i = 2: it reads dubs[1] and writes orderIndex 2 and
        // autoTrackNumber 3.
        for (size_t i = 1; i < rows.size(); ++i)
        {
            const auto& dub = dubs[i - 1];
            xml << "<track" << attribute ("guid", dub.trackGuid) << attribute ("name", rows[i].name)
                << attribute ("orderIndex", juce::String (static_cast<int> (i)))
                << " roleAssignmentIsImmutable=\"0\" isCapturing=\"0\" isProcessing=\"0\" "
                   "groupIndex=\"0\""
                << attribute ("autoTrackNumber", juce::String (static_cast<int> (i) + 1)) << ">"
                << "<regions>" << regionXml (rows[i], dub.regionGuid)
                << attribute ("alignedGuideRegionIds", guideRegion)
                << attribute ("processGuid", dub.processGuid) << "/></regions>" << processSettingsXml()
                << "<RoleAssignmentValue role=\"Dub\"" << attribute ("guideTrackGuid", guideTrack)
                << " __propertyName__=\"roleAssignment\"/></track>";
        }

        xml << "</tracks><alignments>";

        // Ties each Dub's region to the one Guide region, from zero to the full duration on both
        // sides. The process id must equal the one written in the Dub's track above.
        for (size_t i = 1; i < rows.size(); ++i)
        {
            const auto& dub = dubs[i - 1];
            xml << "<alignment" << attribute ("guid", regionGuid())
                << attribute ("processGuid", dub.processGuid) << attribute ("dubRegionGuid", dub.regionGuid)
                << " dubMarkerStart=\"0.0\"" << attribute ("dubMarkerEnd", seconds (rows[i].duration))
                << "><guideMarker" << attribute ("guideRegionGuid", guideRegion)
                << " guideMarkerStart=\"0.0\"" << attribute ("guideMarkerEnd", seconds (guide.duration))
                << "/></alignment>";
        }

        xml << "</alignments><presets/>"
               "<synchroLink serverIsActive=\"0\" connectedClientCount=\"0\"/></session>\r\n";
        return xml;
    }

    // Maps each region id to its row's audio modification. regionGuids must be in row order, Guide
    // first, and hold the same ids as the session XML.
    juce::String regionIdMapXml (const std::vector<SessionTrackRow>& rows,
                                 const juce::StringArray& regionGuids)
    {
        juce::String xml = xmlDeclaration;
        xml << "<regionIdMap>\r\n  <regions>\r\n";

        for (size_t i = 0; i < rows.size(); ++i)
            xml << "    <region" << attribute ("guid", regionGuids[static_cast<int> (i)])
                << attribute ("audioModificationId", rows[i].id) << "/>\r\n";

        xml << "  </regions>\r\n</regionIdMap>\r\n";
        return xml;
    }

    // Compares as text, so an integer 1 and the string "1" both count as on; a missing parameter
    // or value counts as off.
    bool flagIsOn (const juce::DynamicObject* param)
    {
        return param != nullptr && param->getProperty ("real_world").toString() == "1";
    }

    // The array belongs to the tree under root, so the caller must keep root alive while using it.
    // Returns nullptr when "tracks" is absent or no array.
    juce::Array<juce::var>* syncVxTracks (const juce::var& root)
    {
        if (! root.isObject())
            return nullptr;

        return root.getProperty ("tracks", {}).getArray();
    }
} // namespace

bool VocAlign7Session::holdsTracks (const std::vector<SessionTrackRow>& rows) const
{
    // The size test must come before front(), which is undefined for an empty vector.
    if (! parsed || rows.size() < 2 || guideModificationId != rows.front().id)
        return false;

    // Equal counts together with the containment test below mean the same set of Dubs, as long as
    // the row ids differ. Three rows need exactly two Dub ids; their order does not matter.
    if (static_cast<size_t> (dubModificationIds.size()) != rows.size() - 1)
        return false;

    return std::all_of (rows.begin() + 1,
                        rows.end(),
                        [this] (const SessionTrackRow& row) { return dubModificationIds.contains (row.id); });
}

juce::String escapeXmlText (const juce::String& text)
{
    // The ampersand goes first: replaced later, it would also escape the ampersands of the
    // entities just written.
    return text.replace ("&", "&amp;").replace ("\"", "&quot;").replace ("<", "&lt;");
}

juce::String vocAlign7RegionsXml (const SessionTrackRow& row, const juce::String& guid)
{
    return "<regions>" + regionXml (row, guid) + "/></regions>";
}

juce::MemoryBlock writeVocAlign7Session (const std::vector<SessionTrackRow>& rows)
{
    if (rows.size() < 2)
        return {};

    const auto guideTrack = trackGuid();
    const auto guideRegion = regionGuid();
    std::vector<DubTrackIds> dubs;
    // Starts with the Guide's region, so that the index here equals the row index that
    // regionIdMapXml uses.
    juce::StringArray regionGuids{ guideRegion };

    for (size_t i = 1; i < rows.size(); ++i)
    {
        dubs.push_back ({ trackGuid(), regionGuid(), trackGuid() });
        regionGuids.add (dubs.back().regionGuid);
    }

    const auto session = deflate (sessionXml (rows, guideTrack, guideRegion, dubs));
    const auto regionMap = deflate (regionIdMapXml (rows, regionGuids));

    // Four magic bytes, a four-byte 1 and an eight-byte length put the first block at byte 16,
    // where readVocAlign7Session expects it. The numbers are little-endian.
    juce::MemoryOutputStream out;
    out.write (vocAlign7Magic.data(), vocAlign7Magic.size());
    out.writeInt (1);
    appendLittleEndian64 (out, session.getSize());
    out.write (session.getData(), session.getSize());
    appendLittleEndian64 (out, regionMap.getSize());
    out.write (regionMap.getData(), regionMap.getSize());
    return out.getMemoryBlock();
}

VocAlign7Session readVocAlign7Session (const juce::MemoryBlock& data, std::size_t inflateCap)
{
    VocAlign7Session session;
    const auto* bytes = static_cast<const std::uint8_t*> (data.getData());
    const auto size = data.getSize();

    // Ensures the 16 header bytes exist, so that reading the length and subtracting 16 from the
    // size below cannot run past the data or wrap round.
    if (size <= 15 || std::memcmp (bytes, vocAlign7Magic.data(), vocAlign7Magic.size()) != 0)
        return session;

    const auto firstLength = readLittleEndian64 (bytes + 8);

    // The length comes from the data and must fit in what follows the header: an archive of 100
    // bytes allows at most 84. The second block is not read.
    if (firstLength == 0 || firstLength > size - 16)
        return session;

    juce::MemoryBlock inflated;

    if (! inflateWithCap (bytes + 16, static_cast<std::size_t> (firstLength), inflateCap, inflated))
        return session;

    // The archive comes from the plug-in: only well-formed text that the framework's parser
    // cannot hang on is handed to it.
    const auto xml = shared::decodeTextFileBytes (inflated.getData(), inflated.getSize());

    if (! shared::inspectXml (xml, maxSessionDepth).parsable())
        return session;

    const auto root = juce::XmlDocument::parse (xml);

    if (root == nullptr)
        return session;

    const auto* tracks = childIgnoringCase (*root, "tracks");

    if (tracks == nullptr)
        return session;

    struct ReadTrack
    {
        juce::String guid, modificationId, role, guideTrackGuid;
    };

    // All tracks are gathered before roles are resolved, because a Dub may stand before the Guide
    // it refers to.
    std::vector<ReadTrack> read;

    for (auto* track : tracks->getChildIterator())
    {
        ReadTrack entry;
        entry.guid = track->getStringAttribute ("guid");

        // Only the first region's audio modification stands for the track; without one the id
        // stays empty.
        if (const auto* regions = childIgnoringCase (*track, "regions"))
            if (const auto* first = regions->getFirstChildElement())
                entry.modificationId = first->getStringAttribute ("audioModificationId");

        if (const auto* role = childIgnoringCase (*track, "RoleAssignmentValue"))
        {
            entry.role = role->getStringAttribute ("role");
            entry.guideTrackGuid = role->getStringAttribute ("guideTrackGuid");
        }

        read.push_back (entry);
    }

    juce::String guideTrack;

    // With several Guide tracks, the last one counts.
    for (const auto& track : read)
        if (track.role == "Guide")
        {
            guideTrack = track.guid;
            session.guideModificationId = track.modificationId;
        }

    // Without this test, Dubs that name no Guide would match an empty Guide id. Dubs led by
    // another track are left out.
    if (guideTrack.isNotEmpty())
        for (const auto& track : read)
            if (track.role == "Dub" && track.guideTrackGuid == guideTrack)
                session.dubModificationIds.add (track.modificationId);

    // Set even when no Guide was found: it tells that the track list could be read, and
    // holdsTracks judges the roles.
    session.parsed = true;
    return session;
}

juce::var parseSyncVxSession (const juce::MemoryBlock& data)
{
    const auto* text = static_cast<const char*> (data.getData());
    const auto size = data.getSize();
    // Without a zero byte the whole block is taken as text.
    const auto* end = std::find (text, text + size, '\0');
    // Ill-formed UTF-8 becomes U+FFFD: the framework's strings read past the end of any other.
    const auto json = shared::decodeUtf8Text (text, static_cast<std::size_t> (end - text));
    juce::var root;

    // The depth is checked first, so the recursive parser never sees text nested too deeply.
    if (shared::inspectJson (json, maxSessionDepth).tooDeep || juce::JSON::parse (json, root).failed())
        return {};

    return root;
}

// The object returned is part of the tree under root, so setting a property on it changes what
// root writes out. A bad index or missing list gives nullptr.
juce::DynamicObject* findSyncVxParam (const juce::var& root, int trackIndex, int paramId)
{
    const auto* tracks = syncVxTracks (root);

    if (tracks == nullptr || trackIndex < 0 || trackIndex >= tracks->size())
        return nullptr;

    // The temporary var ends with this statement, but the track object still holds the same array,
    // so the pointer stays valid.
    const auto* params = (*tracks)[trackIndex].getProperty ("params", {}).getArray();

    if (params == nullptr)
        return nullptr;

    for (const auto& param : *params)
    {
        // A "param_id" written as a string is no match, even if its digits are right.
        const auto id = param.getProperty ("param_id", {});

        // The plug-in may write any number there: one beyond an int is no parameter of ours.
        if ((id.isInt() || id.isInt64() || id.isDouble())
            && records::recordjson::truncatedInt (id) == paramId)
            return param.getDynamicObject();
    }

    return nullptr;
}

// Data that cannot be parsed, fewer than two tracks or any missing flag gives false.
bool syncVxGuideIsReference (const juce::MemoryBlock& data)
{
    const auto root = parseSyncVxSession (data);
    const auto* tracks = syncVxTracks (root);

    if (tracks == nullptr || tracks->size() < 2
        || ! flagIsOn (findSyncVxParam (root, 0, syncVxGuideReference)))
        return false;

    for (int track = 1; track < tracks->size(); ++track)
        if (! flagIsOn (findSyncVxParam (root, track, syncVxFollowsReference)))
            return false;

    return true;
}

juce::MemoryBlock setSyncVxGuideReference (const juce::MemoryBlock& data)
{
    const auto root = parseSyncVxSession (data);
    const auto* tracks = syncVxTracks (root);

    if (tracks == nullptr || tracks->size() < 2)
        return {};

    // Collects every flag before changing one, so a missing flag leads to an empty result and not
    // a half-set archive. Three tracks give five entries: one for the Guide and two for each Dub.
    std::vector<juce::DynamicObject*> flags{ findSyncVxParam (root, 0, syncVxGuideReference) };

    for (int track = 1; track < tracks->size(); ++track)
    {
        flags.push_back (findSyncVxParam (root, track, syncVxFollowsReference));
        flags.push_back (findSyncVxParam (root, track, syncVxFollowsReferenceToo));
    }

    if (std::find (flags.begin(), flags.end(), nullptr) != flags.end())
        return {};

    for (auto* flag : flags)
        flag->setProperty ("real_world", "1");

    // The flags were set through pointers into this tree, so writing root carries them along with
    // the rest of the document.
    const auto text = juce::JSON::toString (root, true, 15);
    juce::MemoryBlock out (text.toRawUTF8(), text.getNumBytesAsUTF8());
    out.append ("", 1);
    return out;
}
} // namespace orvantide::align
