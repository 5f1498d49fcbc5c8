#pragma once
// An environment variable of the test process set for a while, then given back.
#include <cstdlib>
#include <optional>
#include <string>

/** An environment variable set (or unset, for nullptr) for the life of the object, then given back. */
struct ScopedVariable
{
    ScopedVariable (const char* variable, const char* value) : name (variable)
    {
        if (const auto* was = std::getenv (variable))
            previous = std::string (was);
        if (value != nullptr)
            ::setenv (variable, value, 1);
        else
            ::unsetenv (variable);
    }
    ~ScopedVariable()
    {
        if (previous.has_value())
            ::setenv (name, previous->c_str(), 1);
        else
            ::unsetenv (name);
    }
    const char* name;
    std::optional<std::string> previous;
};
