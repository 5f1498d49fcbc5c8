#pragma once
// The owning, fixed-size list of parameters on which parameter sets are built, with the XML form
// of its values ("global.conf": one element per parameter id holding its value text).
#include "framework/core/parameters/Parameter.h"

#include <memory>
#include <vector>

class ParamList
{
public:
    explicit ParamList (int32_t count);
    virtual ~ParamList();

    ParamList (const ParamList&) = delete;
    ParamList& operator= (const ParamList&) = delete;

    /** Takes ownership when 0 <= index < count, replacing (and destroying) the old entry; any other
        index is ignored and the caller keeps the parameter. */
    virtual void setParameter (int32_t index, Parameter* parameter);

    /** invalidParameter for an index outside the list or not yet set. */
    Parameter& getParameter (int32_t index) const;
    int32_t getNumParameters() const { return count; }

    /** Gives every continuous parameter its automatic ticks; called once the list is complete. */
    void completeSetup();
    /** Writes each saved parameter's value text into the child of parent named by its id
        (ignoring case), keeping that child's sub-elements and every other child. */
    void writeToXml (juce::XmlElement& parent) const;
    /** Writes the values into the named file of the settings folder, keeping what else it holds.
        False when nothing was written (a read-only file or folder among the reasons);
        lockFileBusy, when given, then tells whether another process held the lock file. */
    bool saveToFile (const juce::String& fileName, bool* lockFileBusy = nullptr) const;
    /** saveToFile of values as writeToXml made them, apart from the list (which may be gone by
        the time a write can be made). */
    static bool saveValuesToFile (const juce::XmlElement& values, const juce::String& fileName, bool* lockFileBusy = nullptr);
    /** Reads the values from the named file; a missing or empty file, or one moved aside because
        it could not be read, is created anew from the current values. */
    void loadFromFile (const juce::String& fileName);
    /** Whether the last loadFromFile made a new file that another process's hold of the lock
        file kept from being written (it was not tried: nothing waits for the hold). */
    bool loadWaitsForLockFile() const { return newFileUnwritten; }

protected:
    std::vector<std::unique_ptr<Parameter>> parameters;
    int32_t count = 0;
    bool newFileUnwritten = false;
};
