/*
 * Answers whether the main program runs from two sources: the caller's word that the session is
 * fresh, and otherwise a search for the program's name in the process list. The search is a
 * callable given at construction, so the timing in tick does not depend on how processes are
 * listed. Between searches tick repeats the last answer.
 */
#include "bridge-plugin/MainProgramWatch.h"

#include "platform/ProcessFinder.h"

#include <algorithm>
#include <cctype>
#include <utility>

namespace orvantide::bridge
{
namespace
{
    bool systemListHoldsMainProgram()
    {
        const auto processes = platform::systemProcessFinder().snapshot();

        if (! processes)
            return false; // no list: counted as not running

        return std::any_of (processes->begin(),
                            processes->end(),
                            [] (const auto& entry)
                            { return MainProgramWatch::isMainProgramName (entry.executableName); });
    }
} // namespace

MainProgramWatch::MainProgramWatch()
    : MainProgramWatch (systemListHoldsMainProgram)
{
}

MainProgramWatch::MainProgramWatch (Finder finder)
    : findMainProgram (std::move (finder))
{
}

bool MainProgramWatch::isMainProgramName (const std::string& executableName)
{
    const std::string wanted = "orvantide" + platform::executableSuffix();

    // The size test comes first because std::equal reads as many characters of wanted as
    // executableName holds.
    return executableName.size() == wanted.size()
           && std::equal (executableName.begin(),
                          executableName.end(),
                          wanted.begin(),
                          [] (char a, char b) {
                              // std::tolower is undefined for negative values, which a plain char
                              // can hold.
                              return std::tolower (static_cast<unsigned char> (a))
                                     == std::tolower (static_cast<unsigned char> (b));
                          });
}

bool MainProgramWatch::tick (bool sessionFresh)
{
    if (sessionFresh)
    {
        running = true;
        // Zero makes the first tick after the session goes stale search at once.
        processCheckCountdown = 0;
        return running;
    }

    // With 3 set after a search, the next three ticks see 3, 2 and 1 and skip; the fourth sees 0
    // and searches.
    if (processCheckCountdown-- <= 0)
    {
        running = findMainProgram();
        processCheckCountdown = 3;
    }

    return running;
}
} // namespace orvantide::bridge
