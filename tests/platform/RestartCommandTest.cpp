/*
 * Takes the restart command line apart again and compares each layer with what went in. A path is
 * Base64 inside a single-quoted literal of a script, and the script is UTF-16LE, then Base64 once
 * more, behind fixed PowerShell options. scriptOf() undoes the outer layer and pathOf() the inner
 * one, both with JUCE's decoder, so an error in toBase64 cannot cancel itself out. The encoders
 * are also tested alone against fixed bytes.
 */
#include "platform/RestartCommand.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

using namespace orvantide::platform;

namespace
{
/** Base64 decoded by the framework, an implementation independent of ours. */
std::string fromBase64 (const std::string& text)
{
    juce::MemoryOutputStream out;
    // A failed decode is reported but does not stop the helper, which then returns whatever was
    // written.
    EXPECT_TRUE (juce::Base64::convertFromBase64 (out, text)) << text;
    return std::string (static_cast<const char*> (out.getData()), out.getDataSize());
}

/** UTF-16LE bytes read back as UTF-8 by the framework. */
std::string fromUtf16LittleEndian (const std::string& bytes)
{
    // Two bytes make one unit; an odd last byte would be dropped.
    std::u16string units (bytes.size() / 2, u'\0');
    for (std::size_t i = 0; i < units.size(); ++i)
        units[i] = char16_t (std::uint8_t (bytes[2 * i]) | (std::uint8_t (bytes[2 * i + 1]) << 8));
    // CharPointer_UTF16 carries no length and reads up to a zero unit, so the terminator has to be
    // added here.
    units.push_back (u'\0');
    return juce::String (juce::CharPointer_UTF16 (
                             reinterpret_cast<const juce::CharPointer_UTF16::CharType*> (units.data())))
        .toStdString();
}

/** The script a command line carries. */
std::string scriptOf (const std::string& commandLine)
{
    // The options are compared word for word, so a change to them in restartCommandLine must be
    // made here too.
    const std::string prefix =
        "powershell.exe -NoProfile -NonInteractive -WindowStyle Hidden -EncodedCommand ";
    EXPECT_EQ (commandLine.compare (0, prefix.size(), prefix), 0) << commandLine;
    return fromUtf16LittleEndian (fromBase64 (commandLine.substr (prefix.size())));
}

/** The path literal of a script: what lies between its only two single quotes, decoded. */
std::string pathOf (const std::string& script)
{
    // Base64 has no quote character, so the first two quotes must enclose the whole literal. A
    // third would mean that something else in the script opens or closes a string.
    const auto open = script.find ('\'');
    const auto close = script.find ('\'', open + 1);
    EXPECT_NE (close, std::string::npos);
    EXPECT_EQ (script.find ('\'', close + 1), std::string::npos) << "a third quote in " << script;
    return fromBase64 (script.substr (open + 1, close - open - 1));
}
} // namespace

TEST (RestartCommand, Base64MatchesTheStandardVectors)
{
    // The last row has an explicit length because its data ends in a zero byte. It also covers the
    // slash: ff fe 00 splits into the six-bit values 63, 63, 56 and 0, which are written //4A.
    const std::pair<std::string, std::string> cases[] = {
        { "", "" },
        { "f", "Zg==" },
        { "fo", "Zm8=" },
        { "foo", "Zm9v" },
        { "foob", "Zm9vYg==" },
        { "fooba", "Zm9vYmE=" },
        { "foobar", "Zm9vYmFy" },
        { std::string ("\xff\xfe\x00", 3), "//4A" },
    };
    for (const auto& [bytes, encoded] : cases)
        EXPECT_EQ (toBase64 (bytes), encoded) << encoded;
}

TEST (RestartCommand, Utf16LittleEndianKeepsEveryCharacter)
{
    const std::string text = "A\xc3\xa9\xe2\x80\x99\xf0\x9f\x8e\xb5"; // A, é, ’, a character beyond U+FFFF
    const auto bytes = utf8ToUtf16LittleEndianBytes (text);
    // The low byte comes first, so U+2019 is 19 20. The last character, U+1F3B5, needs a surrogate
    // pair, D83C DFB5, which gives 3c d8 b5 df. The length of 10 is given because the text
    // contains zero bytes.
    EXPECT_EQ (bytes, std::string ("A\0\xe9\0\x19\x20\x3c\xd8\xb5\xdf", 10));
    EXPECT_EQ (fromUtf16LittleEndian (bytes), text);

    // A broken sequence becomes one replacement character, and what follows is kept.
    EXPECT_EQ (utf8ToUtf16LittleEndianBytes ("a\xc3z"),
               std::string ("a\0\xfd\xff"
                            "z\0",
                            6));
}

TEST (RestartCommand, NoCharacterOfThePathReachesTheScript)
{
    // PowerShell accepts the typographic quotes U+2018 to U+201B as single quotes too, so doubling
    // the plain apostrophe alone would not keep a path inside its literal. The other paths bring
    // double quotes, shell operators, characters outside the Latin range and no text at all.
    const std::string paths[] = {
        "C:\\Program Files\\Orvantide\\Orvantide.exe",
        "C:\\Users\\O'Brien\\AppData\\Local\\Programs\\Orvantide\\Orvantide.exe",
        "C:\\Users\\Zo\xc3\xab \xe2\x80\x98single\xe2\x80\x99 \xe2\x80\x9a\xe2\x80\x9b\\Orvantide.exe",
        "C:\\Users\\\"double\" `$(Stop-Computer)` ; & | [x] *\\Orvantide.exe",
        "D:\\\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e\\\xf0\x9f\x8e\xb5\\Orvantide.exe",
        "",
    };

    for (const auto& path : paths)
    {
        const auto commandLine = restartCommandLine (4242, path);

        // Only the fixed words and Base64 characters: nothing for a shell or the quoting to read.
        for (const auto c : commandLine)
            EXPECT_TRUE (std::isalnum ((unsigned char) c) || c == ' ' || c == '.' || c == '-' || c == '+'
                         || c == '/' || c == '=')
                << "character " << int (c) << " in the command line of " << path;

        const auto script = scriptOf (commandLine);
        // The command line has to carry exactly what restartScript returns, so testing the script
        // alone also covers what is run.
        EXPECT_EQ (script, restartScript (4242, path));
        EXPECT_EQ (pathOf (script), path);
        EXPECT_EQ (script.find ('"'), std::string::npos);
        // These two bytes begin the UTF-8 form of U+2000 to U+203F, a range that includes the
        // typographic quotes.
        EXPECT_EQ (script.find ("\xe2\x80"), std::string::npos) << "a typographic quote in " << script;
    }
}

TEST (RestartCommand, WaitsForThisProcessAndThenStartsTheProgram)
{
    const auto script = restartScript (4242, "C:\\Orvantide.exe");
    // rfind from position 0 matches only at the very start. The wait ends after 60 seconds at the
    // latest, and SilentlyContinue lets the script go on when the process has already gone.
    EXPECT_EQ (script.rfind ("Wait-Process -Id 4242 -Timeout 60 -ErrorAction SilentlyContinue; ", 0), 0u)
        << script;
    EXPECT_NE (script.find ("[System.Diagnostics.Process]::Start("), std::string::npos);
    EXPECT_LT (script.find ("Wait-Process"), script.find ("::Start("));
}
