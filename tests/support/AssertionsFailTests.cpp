// Installs the logger that turns a JUCE assertion into a failure of the running test in every
// test program that runs on GoogleTest's own main.
#include "support/AssertionsFailTests.h"

namespace
{
struct Installer
{
    Installer() { juce::Logger::setCurrentLogger (&logger); }
    ~Installer()
    {
        if (juce::Logger::getCurrentLogger() == &logger)
            juce::Logger::setCurrentLogger (nullptr);
    }

    kestrum::test::AssertionsFailTests logger;
} installer;
} // namespace
