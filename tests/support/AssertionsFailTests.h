#pragma once
// JUCE reports a failed jassert through the current logger (JUCE_LOG_ASSERTIONS is on in every
// build of ours): this logger makes it fail the test that was running, on whichever thread it
// fired. Every test program installs one (AssertionsFailTests.cpp, or the GUI harness's main).
#include <juce_core/juce_core.h>
#include <gtest/gtest.h>

#include <iostream>

namespace kestrum::test
{
struct AssertionsFailTests final : juce::Logger
{
    void logMessage (const juce::String& message) override
    {
        std::cerr << message << std::endl;
        if (message.startsWith ("JUCE Assertion failure")
            && ::testing::UnitTest::GetInstance()->current_test_info() != nullptr)
            ADD_FAILURE() << message;
    }
};
} // namespace kestrum::test
