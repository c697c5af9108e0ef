// The access of what TELVA hands to Live: the aligned Dubs an Apply gives it, the reverted
// copies and the protected copies a Revert gives it, and the folders TELVA made for them, are
// writable by the user alone whatever the umask lets through (Linux); on Windows, which has no
// umask, none of them is read-only.

#include "align/TelvaRestartFixture.h"
#include "support/FileAccess.h"

#include <iomanip>
#include <sstream>

using namespace orvtest::telva;

namespace
{
struct AccessCase
{
    int umask;
    bool inLiveProject; // else TELVA keeps the files in its own storage
    int dubs;
};

void PrintTo (const AccessCase& access, std::ostream* out)
{
    std::ostringstream mask;
    mask << std::oct << std::setw (4) << std::setfill ('0') << access.umask;
    *out << "umask " << mask.str() << ", " << access.dubs << (access.dubs == 1 ? " Dub" : " Dubs")
         << (access.inLiveProject ? " in a Live Project" : " in TELVA's storage");
}

const AccessCase accessCases[] = {
    { 0000, true, 2 },
    { 0000, false, 1 },
    { 0002, true, 1 },
    { 0002, false, 2 },
};

class TelvaFileAccessTest : public TelvaRestartTest, public ::testing::WithParamInterface<AccessCase>
{
protected:
    void SetUp() override
    {
        useMovingEngine();

        if (GetParam().inLiveProject)
            useLiveProject();

        makeClips (GetParam().dubs);
    }

    /** The file and each folder above it up to the test's home or the Live Project, which
        TELVA did not make. */
    void expectWritableByTheUserAlone (const juce::String& path, const char* what)
    {
        const juce::File file (path);
        const juce::File home (folder.path());
        EXPECT_TRUE (orvtest::isWritableByOwnerOnly (file)) << what << ": " << path;

        for (auto above = file.getParentDirectory(); above.isAChildOf (home) && above != liveProject;
             above = above.getParentDirectory())
            EXPECT_TRUE (orvtest::isFolderWritableByOwnerOnly (above))
                << "the folder of " << what << ": " << above.getFullPathName();
    }
};
} // namespace

TEST_P (TelvaFileAccessTest, WhatLiveIsGivenAndTheFoldersMadeForItAreWritableByTheUserAlone)
{
    const orvtest::ScopedUmask umask (GetParam().umask);
    startOnHome();

    const auto job = applyList ("commit-1");
    ASSERT_TRUE (job->ok) << job->error;
    const auto applied = replacementsOf (*job);
    ASSERT_EQ ((int) applied.size(), GetParam().dubs);

    for (const auto& entry : applied)
        expectWritableByTheUserAlone (entry.targetPath, "the aligned Dub");

    if (GetParam().inLiveProject)
    {
        EXPECT_EQ (juce::File (job->commitPath).getParentDirectory(), mediaFolder());
    }

    ASSERT_TRUE (liveReplaces (applied, job->operationId, false));

    const auto reply = revertList ("revert-1");
    ASSERT_TRUE (reply.ok) << reply.error;
    ASSERT_EQ ((int) reply.replacements.size(), GetParam().dubs);

    for (const auto& entry : reply.replacements)
    {
        EXPECT_TRUE (juce::File (entry.targetPath).getFileName().startsWith ("reverted-"));
        expectWritableByTheUserAlone (entry.targetPath, "the reverted copy");
    }

    for (int n = 1; n <= GetParam().dubs; ++n)
    {
        RecoveryRecord record;
        juce::String error;
        ASSERT_EQ (RecoveryRecord::parse (telva().alignRecoveryFile (added, n), record, error),
                   RecoveryRecord::valid)
            << error;
        expectWritableByTheUserAlone (record.preparedPath, "the protected copy");
    }

    ASSERT_TRUE (liveReplaces (reply.replacements, reply.operationId, true));
}

INSTANTIATE_TEST_SUITE_P (EachUmask, TelvaFileAccessTest, ::testing::ValuesIn (accessCases));
