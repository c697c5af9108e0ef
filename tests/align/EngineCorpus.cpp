/*
 * Lists the Guide and Dub pairs the engine is measured on, each as a name and a function that
 * makes its audio when called. Building the list generates no sound; the voices are made and the
 * WAV files written when a pair's write function runs. Most pairs pass through madeFromGuide,
 * which makes the Guide from a voice specification and hands its samples to a second function that
 * returns the Dub. Fixed numbers in the table stand behind each pair, so a change to one of them
 * changes the audio that recorded answers were taken from.
 */
#include "EngineCorpus.h"

#include "SyntheticVoice.h"

#include "align/engine/WavWriter.h"

#include <cstdint>

namespace orvtest
{
namespace
{
    namespace engine = orvantide::align::engine;

    enum class Encoding
    {
        pcm16,
        pcm24,
        float32
    };

    // Needs at least one channel, because the frame count is the length of the first. The other
    // channels should be as long as that one.
    void writeWav (const std::string& path,
                   const std::vector<std::vector<float>>& channels,
                   double rate,
                   Encoding encoding)
    {
        engine::WavInfo format;
        format.sampleRate = (std::uint32_t) rate;
        format.channels = (std::uint16_t) channels.size();
        format.bitsPerSample = encoding == Encoding::pcm16 ? 16 : encoding == Encoding::pcm24 ? 24 : 32;
        // In a WAV header, format tag 3 means IEEE float samples and 1 means integer PCM, so the
        // tag has to change together with the bit depth.
        format.formatTag = encoding == Encoding::float32 ? 3 : 1;
        engine::WavWriter writer;
        // The order matters: the format is given on opening, the samples follow, and finalise
        // closes the sequence once they are all written.
        writer.open (path, format);
        writer.write (channels, (std::int64_t) channels.front().size());
        writer.finalise();
    }

    /** A pair whose Dub is made from the Guide's samples. */
    CorpusPair madeFromGuide (std::string name,
                              VoiceSpec spec,
                              Encoding encoding,
                              std::function<std::vector<float> (const std::vector<float>&)> makeDub,
                              bool isLong = false)
    {
        CorpusPair pair;
        pair.name = std::move (name);
        pair.isLong = isLong;
        // The specification, encoding and Dub function are captured by value, because this
        // function has returned long before write is called. The Dub gets the Guide's own rate and
        // encoding.
        pair.write = [spec, encoding, makeDub] (const std::string& guidePath, const std::string& dubPath)
        {
            const auto guide = makeVoice (spec);
            writeWav (guidePath, { guide }, spec.sampleRate, encoding);
            writeWav (dubPath, { makeDub (guide) }, spec.sampleRate, encoding);
        };
        return pair;
    }

    CorpusPair performedPair (std::string name, VoiceSpec spec, Encoding encoding, Performance performance)
    {
        // The rate is copied out so that the inner function carries just this number and the
        // performance, not the whole specification.
        const double rate = spec.sampleRate;
        return madeFromGuide (std::move (name),
                              spec,
                              encoding,
                              [rate, performance] (const std::vector<float>& guide)
                              { return performed (guide, rate, performance); });
    }

    CorpusPair driftingPair (std::string name, double seconds, bool isLong)
    {
        // The rate 48000 stands both in the voice specification and in the drift call. The two
        // have to stay equal, or the drift would be worked out for another rate than the file's.
        return madeFromGuide (
            std::move (name),
            { 48000.0, seconds, 2024, 0.3, 1e-4 },
            Encoding::pcm24,
            [] (const std::vector<float>& guide)
            { return performedWithDrift (guide, 48000.0, 0.06, 0.03, 99); },
            isLong);
    }
} // namespace

std::vector<CorpusPair> engineCorpus()
{
    // The tests and the record find a pair by its name, so each name has to be unique, and a
    // renamed pair no longer matches its recorded answer.
    std::vector<CorpusPair> pairs;
    pairs.push_back (performedPair (
        "16k-offset-and-slower-passage", { 16000.0, 10.0, 7, 0.3, 1e-4 }, Encoding::float32, Performance{}));
    pairs.push_back (performedPair ("48k-24bit-offset-and-faster-passage",
                                    { 48000.0, 12.0, 7, 0.3, 1e-4 },
                                    Encoding::pcm24,
                                    { 0.05, 3.0, 6.0, 1.06 }));
    pairs.push_back (performedPair ("44k1-16bit-late-and-slower-passage",
                                    { 44100.0, 15.0, 5, 0.3, 1e-4 },
                                    Encoding::pcm16,
                                    { 0.12, 5.0, 9.0, 0.92 }));
    // The delay is counted in samples: 1200 at 48000 Hz is 25 ms.
    pairs.push_back (madeFromGuide ("48k-whole-sample-delay",
                                    { 48000.0, 8.0, 3, 0.3, 1e-4 },
                                    Encoding::float32,
                                    [] (const std::vector<float>& guide)
                                    { return delayed (guide, 1200, true); }));
    // The Dub is the Guide's own samples, which gives the corpus a pair with no timing difference
    // at all.
    pairs.push_back (madeFromGuide ("48k-identical",
                                    { 48000.0, 8.0, 3, 0.3, 1e-4 },
                                    Encoding::float32,
                                    [] (const std::vector<float>& guide) { return guide; }));
    pairs.push_back (madeFromGuide ("48k-unrelated",
                                    { 48000.0, 8.0, 7, 0.3, 1e-4 },
                                    Encoding::float32,
                                    [] (const std::vector<float>&) {
                                        // The Guide's samples are ignored. The Dub is a voice from
                                        // a specification that differs from the Guide's in the
                                        // third value alone, 99 instead of 7, so rate and duration
                                        // still agree.
                                        return makeVoice ({ 48000.0, 8.0, 99, 0.3, 1e-4 });
                                    }));
    pairs.push_back (driftingPair ("48k-24bit-drifting-60s", 60.0, false));
    pairs.push_back (performedPair (
        "32k-quiet", { 32000.0, 10.0, 13, 0.02, 1e-4 }, Encoding::pcm24, { 0.03, 2.0, 5.0, 1.04 }));
    pairs.push_back (performedPair (
        "96k-noisy", { 96000.0, 8.0, 17, 0.3, 0.01 }, Encoding::float32, { 0.07, 2.0, 4.0, 0.96 }));
    pairs.push_back (performedPair ("22k05-late-and-slower-passage",
                                    { 22050.0, 10.0, 23, 0.3, 1e-4 },
                                    Encoding::pcm16,
                                    { 0.09, 3.0, 6.0, 0.97 }));
    // 800 samples at 16000 Hz are 50 ms, on a Guide of just 2 seconds.
    pairs.push_back (madeFromGuide ("16k-short-delay",
                                    { 16000.0, 2.0, 29, 0.3, 1e-4 },
                                    Encoding::float32,
                                    [] (const std::vector<float>& guide)
                                    { return delayed (guide, 800, true); }));
    // 4410 samples at 44100 Hz are 100 ms. The last argument is false here and true in the other
    // delayed pairs; this is the pair named for its longer Dub.
    pairs.push_back (madeFromGuide ("44k1-longer-dub",
                                    { 44100.0, 6.0, 3, 0.3, 1e-4 },
                                    Encoding::float32,
                                    [] (const std::vector<float>& guide)
                                    { return delayed (guide, 4410, false); }));

    // Of the Guide, just the sample count is used, so the tone is as long as the voice it is
    // paired with.
    pairs.push_back (madeFromGuide ("48k-dub-of-a-steady-tone",
                                    { 48000.0, 6.0, 31, 0.3, 1e-4 },
                                    Encoding::pcm16,
                                    [] (const std::vector<float>& guide)
                                    { return makeSine (48000.0, 220.0, 0.2, (std::int64_t) guide.size()); }));

    // Built by hand because madeFromGuide writes one channel per file. The right channel is the
    // left one shifted by 11 samples, about 0.23 ms at 48000 Hz, so the two channels are close but
    // not identical.
    CorpusPair stereo;
    stereo.name = "48k-stereo-dub";
    stereo.write = [] (const std::string& guidePath, const std::string& dubPath)
    {
        const auto guide = makeVoice ({ 48000.0, 10.0, 19, 0.3, 1e-4 });
        writeWav (guidePath, { guide }, 48000.0, Encoding::float32);
        const auto left = performed (guide, 48000.0, { 0.04, 3.0, 7.0, 0.95 });
        writeWav (dubPath, { left, delayed (left, 11, true) }, 48000.0, Encoding::float32);
    };
    pairs.push_back (std::move (stereo));

    // At 480 seconds this is the one pair marked long, so shortPairNames leaves it out of the
    // tests.
    pairs.push_back (driftingPair ("48k-24bit-drifting-480s", 480.0, true));
    return pairs;
}
} // namespace orvtest
