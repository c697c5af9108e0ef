/*
 * Checks the writing and reading of two session formats, largely against data built by hand. The
 * first is a binary archive: a 16-byte head with a magic, a version and a length, then a
 * compressed session XML, a second length and a compressed region-id map. The helpers take such
 * archives apart and build them without the tested code, so a mistake shared by writer and reader
 * still shows. rows() gives the track list that goes into the writer and that holdsTracks() is
 * asked about afterwards. The second format is JSON whose numbered parameters carry the roles.
 */
#include "align/AlignerSessionData.h"

#include <gtest/gtest.h>

using namespace orvantide::align;

namespace
{
// The Guide comes first and one Dub is there whatever the count, so rows (1) has two entries. rows
// (4) has five: the Guide, dub-mod, and dub-mod-2 to dub-mod-4.
std::vector<SessionTrackRow> rows (int dubs)
{
    std::vector<SessionTrackRow> list{ { "guide-mod", "Guide", 1.5, 10.25 }, { "dub-mod", "Dub", 2.0, 9.5 } };

    for (int n = 2; n <= dubs; ++n)
        list.push_back ({ "dub-mod-" + juce::String (n), "Dub " + juce::String (n), 0.0, 8.0 });

    return list;
}

juce::String inflate (const juce::MemoryBlock& data, size_t offset, size_t length)
{
    // The stream reads the block in place without a copy, so the data must outlive it. The length
    // keeps the decompressor from reading into the next part of the archive.
    juce::MemoryInputStream source (static_cast<const char*> (data.getData()) + offset, length, false);
    juce::GZIPDecompressorInputStream zlib (&source, false, juce::GZIPDecompressorInputStream::zlibFormat);
    return zlib.readEntireStreamAsString();
}

// Reads eight bytes with the lowest first, by going from the top byte down. For 2C 01 and six
// zeros, i = 1 gives 1 and i = 0 gives 1 * 256 + 44 = 300. The cast to an unsigned byte keeps
// values from 0x80 up from filling the higher bits with ones.
std::uint64_t lengthAt (const juce::MemoryBlock& data, size_t offset)
{
    std::uint64_t value = 0;

    for (int i = 7; i >= 0; --i)
        value = (value << 8) | static_cast<std::uint8_t> (data[offset + static_cast<size_t> (i)]);

    return value;
}

/** The session XML and the region-id map XML of an archive. */
std::pair<juce::String, juce::String> blocksOf (const juce::MemoryBlock& data)
{
    // The first length stands at 8 and its block at 16, so the second length follows at 16 + first
    // and its block 8 bytes later. With a first block of 300 bytes these are 316 and 324.
    const auto first = static_cast<size_t> (lengthAt (data, 8));
    const auto second = static_cast<size_t> (lengthAt (data, 16 + first));
    return { inflate (data, 16, first), inflate (data, 24 + first, second) };
}

/** A VocAlign 7 archive whose first block is the given text, compressed. */
juce::MemoryBlock archiveOf (const juce::String& xml)
{
    juce::MemoryOutputStream compressed;
    {
        // The inner scope ends the compressor, which writes its last bytes to the stream. The size
        // taken below would be too small while it was still open.
        juce::GZIPCompressorOutputStream zlib (compressed, 9);
        zlib.writeText (xml, false, false, nullptr);
    }
    juce::MemoryOutputStream out;
    // Four bytes, because the zero that ends the literal belongs to the magic.
    out.write ("VA7", 4);
    out.writeInt (1);
    out.writeInt64 (static_cast<juce::int64> (compressed.getDataSize()));
    out.write (compressed.getData(), compressed.getDataSize());
    // A second length of 0 stands for an empty region-id map; the tests built on this helper need
    // only the session XML.
    out.writeInt64 (0);
    return out.getMemoryBlock();
}

// Gives the UTF-8 bytes without a closing zero, so these tests also show that the JSON reader does
// not need one.
juce::MemoryBlock bytes (const juce::String& text)
{
    return juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8());
}
} // namespace

TEST (AlignerSessionData, TwoRowsWriteTheLayoutAndReadBackHoldingThem)
{
    const auto twoRows = rows (1);
    const auto data = writeVocAlign7Session (twoRows);

    // 24 bytes are the head and the two lengths alone, so a larger archive has something in its
    // blocks.
    ASSERT_GT (data.getSize(), 24u);
    EXPECT_EQ (juce::String (static_cast<const char*> (data.getData()), 3), "VA7");
    EXPECT_EQ (data[3], 0);
    // The version 1 is stored low byte first, so its 1 comes directly after the magic's zero.
    EXPECT_EQ (data[4], 1);

    const auto [session, regionMap] = blocksOf (data);
    EXPECT_TRUE (
        session.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<session formatVersion=\"1\" "
                            "name=\"\" bypass=\"0\" isARA=\"1\" isAudioSuite=\"0\" nextTrackNumber=\"3\" "
                            "nextGuideNumber=\"2\"><tracks><track guid=\""))
        << session;
    EXPECT_TRUE (session.endsWith ("</alignments><presets/><synchroLink serverIsActive=\"0\" "
                                   "connectedClientCount=\"0\"/></session>\r\n"));
    EXPECT_TRUE (
        session.contains ("name=\"Dub\" orderIndex=\"1\" roleAssignmentIsImmutable=\"0\" isCapturing=\"0\" "
                          "isProcessing=\"0\" groupIndex=\"0\" autoTrackNumber=\"2\">"));
    EXPECT_TRUE (session.contains ("audioModificationId=\"guide-mod\" name=\"Guide\" start=\"1.500000\" "
                                   "duration=\"10.250000\" offset=\"0.0\" renderState=\"Original\" "
                                   "hasTrackRegion=\"1\"/>"));
    EXPECT_TRUE (session.contains ("dubMarkerStart=\"0.0\" dubMarkerEnd=\"9.500000\"><guideMarker"));
    EXPECT_TRUE (session.contains ("guideMarkerStart=\"0.0\" guideMarkerEnd=\"10.250000\"/></alignment>"));
    // Equal first and last positions mean one alignment for the one Dub. The space in the search
    // text keeps the enclosing alignments element from matching.
    EXPECT_EQ (session.indexOf ("<alignment "), session.lastIndexOf ("<alignment "));
    EXPECT_TRUE (regionMap.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<regionIdMap>\r\n  "
                                       "<regions>\r\n    <region guid=\""));
    EXPECT_TRUE (
        regionMap.endsWith ("\" audioModificationId=\"dub-mod\"/>\r\n  </regions>\r\n</regionIdMap>\r\n"));

    // The guids: upper-case 8-4-4-4-12 for tracks, 32 lower-case digits for regions.
    const auto root = juce::XmlDocument::parse (session);
    ASSERT_NE (root, nullptr);
    const auto* guideTrack = root->getChildByName ("tracks")->getFirstChildElement();
    const auto trackGuid = guideTrack->getStringAttribute ("guid");
    // 32 digits and 4 hyphens make 36 characters.
    EXPECT_EQ (trackGuid.length(), 36);
    EXPECT_EQ (trackGuid, trackGuid.toUpperCase());
    EXPECT_EQ (trackGuid.retainCharacters ("-").length(), 4);
    const auto regionGuid =
        guideTrack->getChildByName ("regions")->getFirstChildElement()->getStringAttribute ("guid");
    EXPECT_EQ (regionGuid.length(), 32);
    EXPECT_TRUE (regionGuid.containsOnly ("0123456789abcdef"));
    // The map must repeat the guid that the session gave the region, since that guid is the link
    // between the two blocks.
    EXPECT_TRUE (
        regionMap.contains ("<region guid=\"" + regionGuid + "\" audioModificationId=\"guide-mod\"/>"));

    const auto read = readVocAlign7Session (data);
    EXPECT_TRUE (read.parsed);
    EXPECT_EQ (read.guideModificationId, "guide-mod");
    EXPECT_EQ (read.dubModificationIds, juce::StringArray ("dub-mod"));
    EXPECT_TRUE (read.holdsTracks (twoRows));
    // rows (2) also asks for dub-mod-2, which this archive lacks; one absent Dub is enough for a
    // no.
    EXPECT_FALSE (read.holdsTracks (rows (2)));
    // A Guide without a Dub gives no archive at all.
    EXPECT_TRUE (writeVocAlign7Session ({ twoRows.front() }).isEmpty());
}

TEST (AlignerSessionData, FurtherDubsAndEscapedNamesReadBack)
{
    auto four = rows (4);
    // The name holds the characters that XML can treat specially, and the id below holds those
    // that must be escaped within a quoted attribute.
    four[2].name = "A&B \"C\" <D> 'E'";
    four[2].id = "dub-mod-&\"<";
    const auto data = writeVocAlign7Session (four);
    const auto session = blocksOf (data).first;

    // Ampersand, double quote and less-than are escaped, while greater-than and the apostrophe
    // stay as they are.
    EXPECT_TRUE (session.contains ("name=\"A&amp;B &quot;C&quot; &lt;D> 'E'\""));
    EXPECT_TRUE (session.contains ("audioModificationId=\"dub-mod-&amp;&quot;&lt;\""));
    EXPECT_TRUE (blocksOf (data).second.contains ("audioModificationId=\"dub-mod-&amp;&quot;&lt;\""));
    // Guide and four Dubs are tracks 1 to 5, so the next number is 6.
    EXPECT_TRUE (session.contains ("nextTrackNumber=\"6\""));
    EXPECT_TRUE (session.contains ("name=\"Dub 4\" orderIndex=\"4\""));
    EXPECT_TRUE (session.contains ("autoTrackNumber=\"5\""));

    const auto read = readVocAlign7Session (data);
    // The ids come back unescaped and in the order of the rows.
    EXPECT_EQ (read.dubModificationIds,
               juce::StringArray ("dub-mod", "dub-mod-&\"<", "dub-mod-3", "dub-mod-4"));
    EXPECT_TRUE (read.holdsTracks (four));
    // Text that already looks escaped is escaped once more, so that reading it back gives the same
    // text and not a bare quote.
    EXPECT_EQ (escapeXmlText ("&quot;<>'"), "&amp;quot;&lt;>'");
}

TEST (AlignerSessionData, ArchivesThatDoNotFrameOrInflateAreNotParsed)
{
    const auto good = writeVocAlign7Session (rows (1));
    // Returns a copy of the good archive with another first length, stored low byte first: 300
    // puts 2C at byte 8 and 01 at byte 9. The blocks stay intact, so the length alone is to blame
    // for a refusal.
    const auto withFirstLength = [&good] (std::uint64_t length)
    {
        auto copy = good;

        for (size_t i = 0; i < 8; ++i)
            copy[8 + i] = static_cast<char> ((length >> (8 * i)) & 0xff);

        return copy;
    };
    auto otherMagic = good;
    otherMagic[2] = '6';
    juce::MemoryBlock garbage (64);
    garbage.fillWith (0x5a);
    garbage.copyFrom ("VA7", 0, 4);
    garbage[8] = 40;

    // 15 bytes are one short of the 16-byte head. The length past the data is also off by one: in
    // an archive of 400 bytes 384 follow the head, and size - 15 claims 385.
    const std::vector<std::pair<const char*, juce::MemoryBlock>> cases{
        { "15 bytes", juce::MemoryBlock (good.getData(), 15) },
        { "another magic", otherMagic },
        { "first length 0", withFirstLength (0) },
        { "first length past the data", withFirstLength (good.getSize() - 15) },
        { "a block that is no zlib stream", garbage },
        { "a block that is no XML", archiveOf ("not xml at all") },
        { "XML without tracks", archiveOf ("<session><alignments/></session>") },
    };

    for (const auto& [what, data] : cases)
        EXPECT_FALSE (readVocAlign7Session (data).parsed) << what;
    EXPECT_TRUE (readVocAlign7Session (good).parsed);
}

TEST (AlignerSessionData, ABlockThatInflatesPastTheCapIsNotParsed)
{
    // A small archive whose session XML grows to 2 MiB of padding once inflated.
    const auto padded =
        "<session><tracks/>" + juce::String::repeatedString ("<pad/>", 2 * 1024 * 1024 / 6) + "</session>";
    const auto data = archiveOf (padded);
    ASSERT_LT (data.getSize(), 64u * 1024u);

    // The cap counts inflated bytes, as the archive itself is under 64 KiB in each call. About 2
    // MiB of XML fails a cap of 1 MiB and passes one of 4 MiB, and the default cap admits it too.
    EXPECT_FALSE (readVocAlign7Session (data, 1024 * 1024).parsed);
    EXPECT_TRUE (readVocAlign7Session (data, 4 * 1024 * 1024).parsed);
    EXPECT_TRUE (readVocAlign7Session (data).parsed);
}

TEST (AlignerSessionData, DubsLedByAnotherGuideAreNotCounted)
{
    // Element names in mixed case are accepted, but role values must match exactly. D1 counts; D2
    // names G9 as its Guide, and D3 has the right Guide but the role "dub", so both are left out.
    const auto data =
        archiveOf ("<Session><TRACKS>"
                   "<track guid=\"G1\"><regions><region audioModificationId=\"guide-mod\"/></regions>"
                   "<RoleAssignmentValue role=\"Guide\"/></track>"
                   "<track guid=\"D1\"><regions><region audioModificationId=\"dub-mod\"/></regions>"
                   "<roleassignmentvalue role=\"Dub\" guideTrackGuid=\"G1\"/></track>"
                   "<track guid=\"D2\"><regions><region audioModificationId=\"dub-mod-2\"/></regions>"
                   "<RoleAssignmentValue role=\"Dub\" guideTrackGuid=\"G9\"/></track>"
                   "<track guid=\"D3\"><regions><region audioModificationId=\"dub-mod-3\"/></regions>"
                   "<RoleAssignmentValue role=\"dub\" guideTrackGuid=\"G1\"/></track>"
                   "</TRACKS></Session>");
    const auto read = readVocAlign7Session (data);

    EXPECT_TRUE (read.parsed);
    EXPECT_EQ (read.guideModificationId, "guide-mod");
    EXPECT_EQ (read.dubModificationIds, juce::StringArray ("dub-mod"));
    EXPECT_TRUE (read.holdsTracks (rows (1)));
    EXPECT_FALSE (read.holdsTracks (rows (2)));
}

TEST (AlignerSessionData, SyncVxRolesAreReadAndSetOnlyWhenEveryFlagIsThere)
{
    // The first track carries the Guide flag 515, the second the Dub flags 579 and 1967. Values
    // appear both as numbers and as strings, since the reader must take either.
    const auto twoTracks = bytes (
        R"({"version": 3, "tracks": [)"
        R"({"params": [{"param_id": 515, "real_world": 0}, {"param_id": 7, "real_world": 0.25}]},)"
        R"({"params": [{"param_id": 579, "real_world": "0"}, {"param_id": 1967, "real_world": 0}]}]})");
    EXPECT_FALSE (syncVxGuideIsReference (twoTracks));

    const auto set = setSyncVxGuideReference (twoTracks);
    ASSERT_FALSE (set.isEmpty());
    // The written JSON is one line that ends in a zero byte, so the text checked below is one byte
    // shorter than the block.
    EXPECT_EQ (set[set.getSize() - 1], 0);
    EXPECT_FALSE (juce::String::fromUTF8 (static_cast<const char*> (set.getData()),
                                          static_cast<int> (set.getSize()) - 1)
                      .containsChar ('\n'));
    EXPECT_TRUE (syncVxGuideIsReference (set));
    const auto root = parseSyncVxSession (set);
    // Values that are no role flags must survive the rewrite: the version here and parameter 7 of
    // the first track below.
    EXPECT_EQ (root.getProperty ("version", {}).toString(), "3");
    EXPECT_EQ (findSyncVxParam (root, 1, 1967)->getProperty ("real_world").toString(), "1");
    EXPECT_DOUBLE_EQ (static_cast<double> (findSyncVxParam (root, 0, 7)->getProperty ("real_world")), 0.25);

    // A Guide flag that is the number 1 counts as on; text after a zero byte is not read.
    auto numeric = bytes (R"({"tracks": [{"params": [{"param_id": 515, "real_world": 1}]},)"
                          R"({"params": [{"param_id": 579, "real_world": "1"}]}]})");
    numeric.append ("\0garbage", 8);
    // Reading needs only 515 and 579. Setting also needs 1967, so a session like this one would be
    // refused there.
    EXPECT_TRUE (syncVxGuideIsReference (numeric));

    const std::vector<std::pair<const char*, juce::String>> unusable{
        { "one track", R"({"tracks": [{"params": [{"param_id": 515, "real_world": "1"}]}]})" },
        { "no 1967 on the Dub",
          R"({"tracks": [{"params": [{"param_id": 515, "real_world": "1"}]},)"
          R"({"params": [{"param_id": 579, "real_world": "1"}]}]})" },
        { "not JSON", "{tracks" },
        { "no object", "[1, 2]" },
    };

    for (const auto& [what, text] : unusable)
        EXPECT_TRUE (setSyncVxGuideReference (bytes (text)).isEmpty()) << what;

    // Its only track has the flag 515 on, but without a second track there is no 579 to confirm
    // it.
    EXPECT_FALSE (syncVxGuideIsReference (bytes (unusable[0].second)));
    EXPECT_TRUE (parseSyncVxSession (bytes ("{tracks")).isVoid());
}
