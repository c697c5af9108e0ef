/*
 * Builds the message fields of the TELVA commands as juce::var objects from plain C++ values. Each
 * builder hands its key and value pairs to one helper, and the builders that carry a clip nest the
 * same clip object under "clip", so a clip has the same keys in a list request and in a result.
 * Nothing is kept between calls.
 */
#include "sim/SimTelva.h"

namespace orvsim
{
namespace
{
    // Sets the members in list order, so a name given twice keeps its last value.
    juce::var objectWith (std::initializer_list<std::pair<const char*, juce::var>> members)
    {
        auto* object = new juce::DynamicObject();

        for (const auto& [name, value] : members)
            object->setProperty (name, value);

        // The var holds a counted reference to the object, which is freed with the last var that
        // shares it.
        return juce::var (object);
    }

    // Decodes as UTF-8, so names and paths outside ASCII survive; the text ends at the first null
    // byte.
    juce::String text (const std::string& value) { return juce::String::fromUTF8 (value.c_str()); }
} // namespace

// One path goes out under two keys, and an empty clipId falls back to the name: a default
// TelvaClip reports the clipId "Double".
juce::var telvaClipFields (const TelvaClip& clip)
{
    return objectWith ({ { "name", text (clip.name) },
                         { "track", text (clip.track) },
                         { "trackIndex", clip.trackIndex },
                         { "filePath", text (clip.filePath) },
                         { "liveClipPath", text (clip.filePath) },
                         { "lifecycleId", text (clip.lifecycleId) },
                         { "clipId", text (clip.clipId.empty() ? clip.name : clip.clipId) },
                         { "startBeats", clip.startBeats },
                         { "lengthBeats", clip.lengthBeats },
                         { "sampleRate", clip.sampleRate },
                         { "isArrangement", true },
                         { "stateCaptured", true },
                         { "gain", clip.gain },
                         { "color", clip.color },
                         { "muted", clip.muted },
                         { "pitchCoarse", clip.pitchCoarse },
                         { "pitchFine", clip.pitchFine },
                         { "warping", clip.warping },
                         { "wasWarped", clip.warping } });
}

// The two rates are independent: with Live at 44100 and a clip at 48000, the outer "sampleRate" is
// 44100 and the clip's own stays 48000.
juce::var telvaListFields (const std::string& sessionId, double liveSampleRate, const TelvaClip& clip)
{
    return objectWith ({ { "sessionId", text (sessionId) },
                         { "sampleRate", liveSampleRate },
                         { "clip", telvaClipFields (clip) } });
}

juce::var telvaAlignFields (const std::string& sessionId)
{
    return objectWith ({ { "sessionId", text (sessionId) } });
}

juce::var telvaCommitFields (const std::string& sessionId, double tempo, const std::string& projectPath)
{
    return objectWith (
        { { "sessionId", text (sessionId) }, { "tempo", tempo }, { "projectPath", text (projectPath) } });
}

juce::var telvaRevertFields (const std::string& sessionId, int dubNumber, const std::string& projectPath)
{
    // An empty projectPath is still sent, as an empty string, whereas a dubNumber below 1 leaves
    // its key out altogether.
    auto fields = objectWith ({ { "sessionId", text (sessionId) }, { "projectPath", text (projectPath) } });

    // Live names a Dub only when it asks for that one.
    if (dubNumber >= 1)
        fields.getDynamicObject()->setProperty ("dubNumber", dubNumber);

    return fields;
}

// "operationOk" and "unchanged" are opposites taken from one flag. The clip is sent as given, so
// with changed false the caller must pass the clip in its old state.
juce::var telvaResultFields (const std::string& sessionId,
                             const std::string& operationId,
                             int dubNumber,
                             const TelvaClip& clipNow,
                             bool changed)
{
    return objectWith ({ { "sessionId", text (sessionId) },
                         { "operationId", text (operationId) },
                         { "dubNumber", dubNumber },
                         { "resultProvided", true },
                         { "operationOk", changed },
                         { "unchanged", ! changed },
                         { "clip", telvaClipFields (clipNow) } });
}
} // namespace orvsim
