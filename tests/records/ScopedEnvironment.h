/*
 * Overrides an environment variable in the constructor and, in the destructor, restores the saved
 * value or removes the variable if there was none. The environment belongs to the whole process,
 * so guards on one variable must nest.
 */
#pragma once

#include <cstdlib>
#include <optional>
#include <string>

namespace orvtest
{
    /** Sets one environment variable for the life of the object and puts the old value back. */
    class ScopedEnvironment
    {
    public:
        ScopedEnvironment (const char* variableName, const std::string& value) : name (variableName)
        {
            /* A later set may invalidate the pointer from getenv, so its text is copied first. */
            if (const auto* old = std::getenv (variableName))
                previous = old;

            set (value.c_str());
        }

        ~ScopedEnvironment()
        {
            if (previous.has_value())
                set (previous->c_str());
            else
                unset();
        }

    private:
        std::string name;
        std::optional<std::string> previous;

        void set (const char* value)
        {
           #ifdef _WIN32
            _putenv_s (name.c_str(), value);
           #else
            setenv (name.c_str(), value, 1);
           #endif
        }

        void unset()
        {
           #ifdef _WIN32
            /* On Windows an empty value removes the variable. */
            _putenv_s (name.c_str(), "");
           #else
            unsetenv (name.c_str());
           #endif
        }
    };
}
