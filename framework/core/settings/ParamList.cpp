#include "framework/core/settings/ParamList.h"

#include "framework/core/settings/SettingsFile.h"

ParamList::ParamList (int32_t numParameters) : count (juce::jmax (0, numParameters))
{
    parameters.resize ((size_t) count);
}

ParamList::~ParamList()
{
    for (auto it = parameters.rbegin(); it != parameters.rend(); ++it)
        it->reset();
}

void ParamList::setParameter (int32_t index, Parameter* parameter)
{
    if (juce::isPositiveAndBelow (index, count))
        parameters[(size_t) index].reset (parameter);
}

Parameter& ParamList::getParameter (int32_t index) const
{
    if (juce::isPositiveAndBelow (index, count) && parameters[(size_t) index] != nullptr)
        return *parameters[(size_t) index];
    return invalidParameter;
}

void ParamList::completeSetup()
{
    for (auto& parameter : parameters)
    {
        if (parameter == nullptr)
            break;
        if (parameter->getNumSteps() == 0)
            parameter->computeTicks();
    }
}

namespace
{
/** The child of parent named tag (ignoring case), made where there is none, holding text as its
    only text; its sub-elements are kept. */
void setChildText (juce::XmlElement& parent, const juce::String& tag, const juce::String& text)
{
    auto* child = findChildIgnoringCase (parent, tag);
    if (child == nullptr)
    {
        child = parent.createNewChildElement (tag);
    }
    else
    {
        for (auto* node = child->getFirstChildElement(); node != nullptr;)
        {
            auto* next = node->getNextElement();
            if (node->isTextElement())
                child->removeChildElement (node, true);
            node = next;
        }
    }
    child->addTextElement (text);
}
} // namespace

void ParamList::writeToXml (juce::XmlElement& parent) const
{
    for (int i = 0; i < count; ++i)
    {
        const auto& parameter = getParameter (i);
        if ((parameter.getFlags() & Parameter::flagNotSaved) == 0)
            setChildText (parent, parameter.getId(), parameter.getValueText());
    }
}

bool ParamList::saveToFile (const juce::String& fileName, bool* lockFileBusy) const
{
    juce::XmlElement values ("values");
    writeToXml (values);
    return saveValuesToFile (values, fileName, lockFileBusy);
}

bool ParamList::saveValuesToFile (const juce::XmlElement& values, const juce::String& fileName, bool* lockFileBusy)
{
    const ScopedSettingsLock fileLock (SettingsFile::getFileLock());
    if (lockFileBusy != nullptr)
        *lockFileBusy = SettingsFile::getFileLock().lockFileBusy();

    if (! ensureMakerDataFolder())
        return false;

    // A file that cannot be read was moved aside: what it held is kept, never overwritten.
    const auto file = getMakerDataFile (fileName);
    const auto root = readSettingsXml (file).root;
    if (root == nullptr)
        return false;

    for (const auto* value : values.getChildIterator())
        if (! value->isTextElement())
            setChildText (*root, value->getTagName(), value->getAllSubText());
    return writeXmlFile (*root, file);
}

void ParamList::loadFromFile (const juce::String& fileName)
{
    const ScopedSettingsLock fileLock (SettingsFile::getFileLock());

    newFileUnwritten = false;
    const auto read = readSettingsXml (getMakerDataFile (fileName));
    if (read.root == nullptr)
        return;
    if (read.isNew)
    {
        // Held by another process: a new file of the values as they start is nobody's change,
        // and waits for nothing (the lock's wait would be told to the user as one). It is made
        // once the hold ends, or by the next load that finds no file.
        newFileUnwritten = SettingsFile::getFileLock().lockFileBusy();
        if (! newFileUnwritten)
            saveToFile (fileName, &newFileUnwritten);
        return;
    }

    const auto& root = read.root;

    for (int i = 0; i < count; ++i)
    {
        auto& parameter = getParameter (i);
        if (const auto* child = findChildIgnoringCase (*root, parameter.getId()))
        {
            // The kind's parser into the plain value: a trip through the float position would
            // change large integers such as the instance id.
            double v = 0.0;
            if (parameter.getValueFromText (child->getAllSubText(), v))
                parameter.setValue (v, true);
        }
    }
}
