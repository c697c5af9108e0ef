#pragma once

#include "records/RecoveryRecord.h"

namespace orvtest
{
/** A complete recovery record in state "prepared" whose three audio files exist in the folder. */
orvantide::records::RecoveryRecord validRecoveryRecord (const juce::File& folder);

/** The record's file text with one top-level key set to a JSON value text (or removed when
    the value text is empty). */
juce::String recordTextWith (const orvantide::records::RecoveryRecord& record,
                             const juce::String& key,
                             const juce::String& valueJson);
} // namespace orvtest
