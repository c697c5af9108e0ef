/*
 * Turns a technical failure text into a readable sentence by searching it for known fragments. A
 * revert with nothing left is answered first with its own message; otherwise the table is read
 * from the top until a row matches. The closing reassurance is decided last, from two texts: the
 * chosen sentence shows whether it is already there, and the original text shows whether this
 * failure calls for it.
 */
#include "messages/AlignFailureText.h"

#include "messages/FormatMessage.h"

namespace orvantide::messages
{
namespace
{
    struct KnownFailure
    {
        // Write these in lower case: they are searched for with case respected in a lowercased
        // text, so a capital would never match.
        std::initializer_list<const char*> keywords;
        const char* sentence;
    };

    // Order matters, because the first matching row wins. "Recovery storage is not writable" meets
    // "writable" in the third row and never reaches the row for "recovery storage", so a narrower
    // fragment belongs above a broader one.
    const KnownFailure knownFailures[] = {
        { { "finish the current", "operation is busy" },
          "TELVA is busy. Wait for the current operation to finish, then try again." },
        { { "sample rate", "sample rates" },
          "Guide and Dub use different sample rates. Convert the clips in Live, then try again." },
        { { "writable", "write access", "could not protect" },
          "TELVA could not save its protected audio copy. Check free disk space, then try again." },
        { { "could not render" },
          "TELVA could not render the aligned Dub. Match the clips in VocAlign, then press Apply again." },
        { { "offline render", "could not create output", "could not write rendered" },
          "TELVA could not render the aligned Dub. Match the clips in VocAlign, then press Apply again." },
        { { "align in vocalign" }, "Match the clips in VocAlign, then press Apply." },
        { { "prepared dub changed" },
          "The prepared Dub changed, so Apply stopped. Add the Dub again, then press Apply." },
        { { "prepared guide changed" },
          "The prepared Guide changed, so Apply stopped. Set the Guide and add the Dubs again." },
        { { "selected dub no longer matches" },
          "The selected Dub changed, so Apply stopped. Add the Dub again, then press Apply." },
        { { "dub clip identity" },
          "The Dub clip identity is incomplete. Add the Dub again, then press Apply." },
        { { "prepared audio could not be validated" },
          "TELVA could not validate the prepared audio. Set the Guide and add the Dubs again." },
        { { "could not choose a distinct aligned output" },
          "TELVA could not prepare a distinct aligned Dub. Restart Orvantide, then press Apply again." },
        { { "fresh aligned render could not be validated" },
          "TELVA could not verify the aligned Dub. Match in VocAlign, then press Apply again." },
        { { "recovery record", "recovery storage" },
          "TELVA could not verify its recovery state. Restart Orvantide, then add the Dub again." },
        { { "could not verify the protected prepared dub" },
          "TELVA could not verify the protected prepared Dub. Add the Dub again." },
    };

    // One hit is enough. Case is ignored for finished sentences, which keep their capitals, and
    // respected for text already lowercased.
    bool containsAny (const juce::String& text, std::initializer_list<const char*> words, bool ignoreCase)
    {
        for (const auto* word : words)
            if (ignoreCase ? text.containsIgnoreCase (word) : text.contains (word))
                return true;
        return false;
    }
} // namespace

juce::String explainAlignFailure (const juce::String& failureText, bool /*preparedDubSafe*/)
{
    const auto lower = failureText.toLowerCase();

    if (lower.contains ("no prepared dub"))
        return formatMessage ("align-revert-nothing-left");

    // Starts from the original rather than the lowercased text, so an unknown failure is shown
    // with its capitals intact.
    juce::String sentence = failureText;
    for (const auto& known : knownFailures)
        if (containsAny (lower, known.keywords, false))
        {
            sentence = known.sentence;
            break;
        }

    // A sentence that already says the audio is safe needs no closing words.
    if (containsAny (sentence,
                     { "No Live clip was changed",
                       "No Live change was made",
                       "prepared Dub is safe",
                       "Revert is blocked",
                       "protect your audio" },
                     true))
        return sentence;

    // Looks at the original failure because the table may have replaced its wording. "Prepared dub
    // changed" becomes its fixed sentence and gains the closing words here. Each of these
    // fragments also has a table row, so the addition follows a full stop.
    if (containsAny (lower,
                     { "prepared dub changed",
                       "prepared guide changed",
                       "selected dub no longer matches",
                       "could not verify the protected prepared dub" },
                     false))
        return sentence + " No Live clip was changed.";

    // Other failures get no such promise, since their text alone does not show that Live was left
    // untouched.
    return sentence;
}
} // namespace orvantide::messages
