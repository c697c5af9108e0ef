// A helper program for the interruption tests: it writes records and working copies the way the
// program does, so that a test can kill it in the middle of a write or limit the size of the files
// it may write (which makes its writes fail the way a full disk does).
//
//   RecordWriterChild loop <record file> <megabytes>   write ever larger records until killed
//   RecordWriterChild record-limited <record file> <bytes>
//   RecordWriterChild copy-limited <source> <target> <target rate> <bytes>
//   RecordWriterChild history-loop <history folder> <megabytes>   save ever newer histories until killed
//   RecordWriterChild history-limited <history folder> <bytes>
//
// The limited modes print one line "result=<0|1> error=<text>" and exit.

#include "records/ClipHistoryStore.h"
#include "records/RecoveryRecord.h"
#include "records/SessionStore.h"
#include "tests/support/FileSizeLimit.h"

#include <cstdlib>
#include <iostream>

using namespace orvantide::records;

namespace
{
RecoveryRecord bigRecord (int number, int megabytes)
{
    RecoveryRecord record;
    record.sessionId = "session-1";
    record.lifecycleId = "life-1";
    record.operationId = "op-" + juce::String (number);
    record.state = RecordState::prepared;
    record.trackIndex = number;
    record.lengthBeats = 4.0;
    record.trackName = juce::String::repeatedString ("x", megabytes * 1024 * 1024);
    return record;
}

/** The history "h-interrupted" with one step whose clip name is the given size. */
cliphistory::History bigHistory (int number, int megabytes)
{
    cliphistory::Step step;
    step.stepId = "s1";
    step.n = 1;
    step.operationId = "op-" + juce::String (number);
    step.input.path = "/audio/take.wav";
    step.input.facts.path = step.input.path;
    step.clipName = juce::String::repeatedString ("x", megabytes * 1024 * 1024);

    cliphistory::History history;
    history.historyId = "h-interrupted";
    history.clipName = "take " + juce::String (number);
    history.steps.push_back (step);
    return history;
}

bool limitFileSize (const char* bytes) { return orvtest::limitFileSizes (std::atoll (bytes)); }

int report (bool result, const juce::String& error)
{
    std::cout << "result=" << (result ? 1 : 0) << " error=" << error << std::endl;
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    const juce::String mode (argc > 1 ? argv[1] : "");

    if (mode == "loop" && argc == 4)
    {
        const juce::File file (juce::String::fromUTF8 (argv[2]));
        const auto megabytes = std::atoi (argv[3]);

        for (int number = 1;; ++number)
        {
            juce::String error;
            RecoveryRecord::write (file, bigRecord (number, megabytes), error);
        }
    }

    if (mode == "record-limited" && argc == 4 && limitFileSize (argv[3]))
    {
        juce::String error;
        const auto result =
            RecoveryRecord::write (juce::File (juce::String::fromUTF8 (argv[2])), bigRecord (2, 1), error);
        return report (result, error);
    }

    if (mode == "copy-limited" && argc == 6 && limitFileSize (argv[5]))
    {
        juce::String error;
        const auto result = SessionStore::makeWorkingCopy (juce::File (juce::String::fromUTF8 (argv[2])),
                                                           juce::File (juce::String::fromUTF8 (argv[3])),
                                                           0,
                                                           -1,
                                                           std::atof (argv[4]),
                                                           &error);
        return report (result, error);
    }

    if (mode == "history-loop" && argc == 4)
    {
        ClipHistoryStore store (juce::File (juce::String::fromUTF8 (argv[2])));
        const auto megabytes = std::atoi (argv[3]);

        for (int number = 1;; ++number)
        {
            juce::String error;
            store.save (bigHistory (number, megabytes), error);
        }
    }

    if (mode == "history-limited" && argc == 4 && limitFileSize (argv[3]))
    {
        ClipHistoryStore store (juce::File (juce::String::fromUTF8 (argv[2])));
        juce::String error;
        const auto result = store.save (bigHistory (2, 1), error);
        return report (result, error);
    }

    std::cerr << "usage: RecordWriterChild loop|record-limited|copy-limited|history-loop|history-limited ..."
              << std::endl;
    return 64;
}
