#pragma once

#include <string>
#include <vector>

namespace orvantide::messages
{
/** The program's own user sentences and sentence parts outside the problem catalogue, in their
    fixed order ("{*}" stands for a value). Compiled in from FixedUserTexts.txt. Built once on
    first use; any thread. */
const std::vector<std::string>& fixedUserTexts();
} // namespace orvantide::messages
