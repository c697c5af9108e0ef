/*
 * Pins which strings count as a shared region name: the base name alone, or the base name and a
 * dot with nothing but digits and dots after it, if anything.
 */
#include "shared/EditSharedMemoryName.h"

#include <gtest/gtest.h>

using namespace orvantide::shared;

TEST (EditSharedMemoryName, BaseNameAndLaneNamesOnly)
{
    for (auto name : { "/ovedit.v1", "/ovedit.v1.2", "/ovedit.v1.7", "/ovedit.v1.", "/ovedit.v1.1.2" })
        EXPECT_TRUE (isEditSharedMemoryName (name)) << name;

    // The last entry has a leading blank, so names are matched without trimming.
    for (auto name : { "",
                       "/ovedit.v",
                       "/ovedit.v10",
                       "/ovedit.v1a",
                       "/ovedit.v1.x",
                       "Local\\ovedit.v1.as2",
                       "/ovedit.v1.as2",
                       " /ovedit.v1" })
        EXPECT_FALSE (isEditSharedMemoryName (name)) << name;
}
