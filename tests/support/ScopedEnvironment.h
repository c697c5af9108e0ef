/*
 * Holds an environment variable at a test's value for the life of one object: the constructor
 * saves the old value before writing, and the destructor writes it back through the same set().
 */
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
    ScopedEnvironment (std::string variableName, std::optional<std::string> value)
        : name (std::move (variableName))
    {
        // Copied into a string now, since set() may invalidate the storage getenv points to.
        if (const char* old = std::getenv (name.c_str()))
            previous = old;

        set (value);
    }

    ~ScopedEnvironment() { set (previous); }

    ScopedEnvironment (const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator= (const ScopedEnvironment&) = delete;

private:
    void set (const std::optional<std::string>& value) const
    {
#if defined(_WIN32)
        ::_putenv_s (name.c_str(), value ? value->c_str() : "");
#else
        if (value)
            ::setenv (name.c_str(), value->c_str(), 1);
        else
            ::unsetenv (name.c_str());
#endif
    }

    std::string name;
    // Empty if the variable did not exist, so the destructor removes it again.
    std::optional<std::string> previous;
};
} // namespace orvtest
