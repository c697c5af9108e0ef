#pragma once

#include <cstdlib>
#include <optional>
#include <string>

namespace orvtest
{
    /** Sets (or, with nothing, removes) one environment variable and puts it back afterwards. */
    class ScopedEnvironment
    {
    public:
        ScopedEnvironment (std::string variableName, std::optional<std::string> value) : name (std::move (variableName))
        {
            if (const char* old = std::getenv (name.c_str()))
                previous = old;

            if (value)
                ::setenv (name.c_str(), value->c_str(), 1);
            else
                ::unsetenv (name.c_str());
        }

        ~ScopedEnvironment()
        {
            if (previous)
                ::setenv (name.c_str(), previous->c_str(), 1);
            else
                ::unsetenv (name.c_str());
        }

        ScopedEnvironment (const ScopedEnvironment&) = delete;
        ScopedEnvironment& operator= (const ScopedEnvironment&) = delete;

    private:
        std::string name;
        std::optional<std::string> previous;
    };
}
