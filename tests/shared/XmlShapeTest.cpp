#include "shared/XmlShape.h"

#include <gtest/gtest.h>

using orvantide::shared::inspectXml;

TEST (XmlShape, HandsTheParserOnlyTextItCanReadToItsEnd)
{
    struct Case
    {
        const char* xml;
        bool parsable;
    };

    const Case cases[] = {
        { R"(<?xml version="1.0"?><Ableton><UserLibrary a="x"/></Ableton>)", true },
        { R"(<r><a><b/></a></r>)", true },
        { R"(<r><a><b><c/></b></a></r>)", false },
        // An empty element's values may hold entities and end right after one.
        { R"(<r><a><b v="&lt;" w="&#x26;"/><c v="x&amp;"/></a></r>)", true },
        { R"(<r><?pi x?>text</r>)", false },
        { R"(<!DOCTYPE r [<!ENTITY e "<a/>">]><r>&e;</r>)", false },
        // A text that stops inside a hexadecimal character number, in text or in a value.
        { R"(<r>&#x2)", false },
        { R"(<r v="&#X)", false },
        { R"(<r>&#x2;</r>)", true },
        { R"(<r>&#12)", true },
        // Markup after a bare "&", which the parser reads as an entity up to the next ";".
        { R"(<r>&<a>&#x2e;</a></r>)", false },
        // The depth the parser reaches, counted where it reads a tag or a value to its end: a
        // bare "&" in a value takes the text up to the next ";" with it, closing tags included;
        // a "</" inside a quoted value closes nothing; a decimal character number takes
        // whatever comes before its ";". Markup inside a value opens nothing either.
        { R"(<r v="&x"></r></r>;"><a><b><c/></b></a></r>)", false },
        { R"(<r v="</r></r>"><a><b><c/></b></a></r>)", false },
        { R"(<r w='</a>' v="</r>"><a/></r>)", true },
        { R"(<r><a>&#1</a>;<b><c/></b></a></r>)", false },
        { R"(<r><a v="<b><c>"/></a></r>)", true },
        { "", true },
    };

    for (const auto& c : cases)
        EXPECT_EQ (inspectXml (c.xml, 2).parsable(), c.parsable) << c.xml;
}
