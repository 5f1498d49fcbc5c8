#include "framework/core/settings/SettingsFile.h"

#include "framework/core/parameters/Parameter.h"

#include <sys/stat.h>

namespace
{
juce::XmlElement::TextFormat makeTextFormat()
{
    juce::XmlElement::TextFormat format;
    format.customEncoding = "UTF-8";
    format.lineWrapLength = 255;
    format.newLineChars = "\r\n";
    return format;
}

struct GlobalSettingsStore
{
    std::unique_ptr<juce::XmlElement> settingsDocument;
    std::atomic<int> settingsChangeCount { 0 };
    juce::int64 settingsModified = 0;
    juce::CriticalSection settingsFileLock;
    juce::CriticalSection settingsDocumentLock;
};

GlobalSettingsStore& globalSettingsStore()
{
    static GlobalSettingsStore store;
    return store;
}

// A remembered time that no file has, so the next quick check always re-reads.
constexpr juce::int64 unknownModificationTime = -1;
} // namespace

const juce::XmlElement::TextFormat xmlTextFormat = makeTextFormat();

juce::String getMakerDataFolder (const juce::String& subPath)
{
    auto base = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);
   #if JUCE_LINUX
    // JUCE looks only at ~/.config/user-dirs.dirs; the variable itself is the XDG rule.
    if (const auto* xdg = std::getenv ("XDG_CONFIG_HOME"); xdg != nullptr && juce::File::isAbsolutePath (xdg))
        base = juce::File (juce::CharPointer_UTF8 (xdg));
   #endif
    const auto basePath = base.getFullPathName();
    if (basePath.isEmpty())
        return {};

    auto path = basePath + "/Velmora Labs";
    if (subPath.isNotEmpty())
        path << "/" << subPath;
    return path;
}

juce::File getMakerDataFile (const juce::String& fileName)
{
    const auto path = getMakerDataFolder (fileName);
    return path.isNotEmpty() ? juce::File (path) : juce::File();
}

bool ensureMakerDataFolder()
{
    const auto folder = getMakerDataFile ({});
    if (folder == juce::File())
        return false;
    if (! folder.isDirectory())
        folder.createDirectory();
    return folder.isDirectory();
}

bool writeXmlFile (const juce::XmlElement& element, const juce::File& file)
{
    // XmlElement::writeTo writes a temporary file and renames it over the target.
    return file != juce::File() && element.writeTo (file, xmlTextFormat);
}

std::unique_ptr<juce::XmlElement> readXmlFile (const juce::File& file)
{
    if (! file.existsAsFile())
        return nullptr;
    return juce::XmlDocument (file).getDocumentElement();
}

juce::int64 getFileModificationMs (const juce::File& file)
{
    const auto path = file.getFullPathName();
    struct stat info;
    if (path.isEmpty() || ::stat (path.toRawUTF8(), &info) != 0)
        return 0;
   #if JUCE_MAC
    const auto& time = info.st_mtimespec;
   #else
    const auto& time = info.st_mtim;
   #endif
    return (juce::int64) time.tv_sec * 1000 + (juce::int64) time.tv_nsec / 1000000;
}

juce::XmlElement* findChildIgnoringCase (const juce::XmlElement& parent, const juce::String& tag)
{
    for (auto* child : parent.getChildIterator())
        if (! child->isTextElement() && child->getTagName().equalsIgnoreCase (tag))
            return child;
    return nullptr;
}

void setChildAttribute (juce::XmlElement& parent, const juce::String& childName, const juce::String& attribute,
                        const juce::String& value)
{
    auto* child = findChildIgnoringCase (parent, childName);
    if (child == nullptr)
        child = parent.createNewChildElement (childName);
    child->setAttribute (attribute, value);
}

bool getChildAttribute (const juce::XmlElement* firstChild, const juce::String& childName,
                        const juce::String& attribute, const juce::String& fallbackAttribute, juce::String& out)
{
    for (auto* e = firstChild; e != nullptr; e = e->getNextElement())
    {
        if (e->isTextElement() || ! e->getTagName().equalsIgnoreCase (childName))
            continue;

        for (const auto& name : { attribute, fallbackAttribute })
        {
            if (name.isNotEmpty() && e->hasAttribute (name))
            {
                out = e->getStringAttribute (name);
                return true;
            }
        }
        return false;
    }
    return false;
}

SettingsFile::SettingsFile (const juce::String& fileName)
    : settingsFileName (fileName), settingsFilePath (getMakerDataFolder (fileName))
{
}

juce::CriticalSection& SettingsFile::getFileLock() { return globalSettingsStore().settingsFileLock; }
juce::CriticalSection& SettingsFile::getDocumentLock() { return globalSettingsStore().settingsDocumentLock; }
int SettingsFile::getChangeCount() { return globalSettingsStore().settingsChangeCount.load(); }

void SettingsFile::releaseDocument()
{
    // The document lock alone: the last processor calls this under the instance registry's lock,
    // inside which only the document lock may nest.
    auto& store = globalSettingsStore();
    const juce::ScopedLock documentLock (store.settingsDocumentLock);
    store.settingsDocument.reset();
    store.settingsModified = 0;
}

void SettingsFile::forgetModificationTime()
{
    auto& store = globalSettingsStore();
    const juce::ScopedLock fileLock (store.settingsFileLock);
    const juce::ScopedLock documentLock (store.settingsDocumentLock);
    store.settingsModified = unknownModificationTime;
}

void SettingsFile::reloadIfChanged()
{
    auto& store = globalSettingsStore();
    const juce::ScopedLock fileLock (store.settingsFileLock);
    const juce::ScopedLock documentLock (store.settingsDocumentLock);

    if (store.settingsDocument != nullptr && settingsFilePath.isNotEmpty())
    {
        const juce::File current (settingsFilePath);
        if (current.existsAsFile() && getFileModificationMs (current) == store.settingsModified)
            return;
    }

    if (! ensureMakerDataFolder())
        return;

    settingsFilePath = getMakerDataFolder (settingsFileName);
    const juce::File file (settingsFilePath);

    bool loaded = false;
    if (! file.exists())
    {
        store.settingsDocument = std::make_unique<juce::XmlElement> (rootName);
        loaded = true;
    }
    else
    {
        store.settingsDocument = readXmlFile (file);
        loaded = store.settingsDocument != nullptr && store.settingsDocument->getTagName().equalsIgnoreCase (rootName);
    }

    if (loaded)
    {
        store.settingsModified = file.exists() ? getFileModificationMs (file) : 0;
        ++store.settingsChangeCount;
    }
}

void SettingsFile::setValue (const juce::String& section, const juce::String& key, const juce::String& value)
{
    auto& store = globalSettingsStore();
    const juce::ScopedLock fileLock (store.settingsFileLock);
    const juce::ScopedLock documentLock (store.settingsDocumentLock);

    juce::String current;
    if (store.settingsDocument != nullptr
        && getChildAttribute (store.settingsDocument->getFirstChildElement(), section, key, {}, current)
        && current == value)
        return;

    reloadIfChanged();

    if (store.settingsDocument != nullptr)
    {
        setChildAttribute (*store.settingsDocument, section, key, value);
        writeXmlFile (*store.settingsDocument, juce::File (settingsFilePath));
        ++store.settingsChangeCount;
    }
}

bool SettingsFile::getValue (const juce::String& section, const juce::String& key, const juce::String& fallbackKey,
                             juce::String& out)
{
    auto& store = globalSettingsStore();
    const juce::ScopedLock fileLock (store.settingsFileLock);
    const juce::ScopedLock documentLock (store.settingsDocumentLock);

    if (store.settingsDocument == nullptr)
        reloadIfChanged();
    if (store.settingsDocument == nullptr)
        return false;
    return getChildAttribute (store.settingsDocument->getFirstChildElement(), section, key, fallbackKey, out);
}

void SettingsFile::applySnapValues (Parameter& parameter, const juce::String& defaultList)
{
    auto& store = globalSettingsStore();
    const juce::ScopedLock fileLock (store.settingsFileLock);

    auto list = defaultList;
    {
        const juce::ScopedLock documentLock (store.settingsDocumentLock);
        if (store.settingsDocument == nullptr)
            reloadIfChanged();
        if (store.settingsDocument != nullptr)
            getChildAttribute (store.settingsDocument->getFirstChildElement(), "snap", parameter.getId(), {}, list);
    }

    // A stored list the parameter refuses (unbounded ranges from a hand-edited file) gives way to
    // the built-in one.
    if (! parameter.setSnapValuesFromString (list))
        parameter.setSnapValuesFromString (defaultList);
}

bool SettingsFile::editDocument (const std::function<bool (juce::XmlElement&)>& edit)
{
    auto& store = globalSettingsStore();
    const juce::ScopedLock fileLock (store.settingsFileLock);
    const juce::ScopedLock documentLock (store.settingsDocumentLock);

    if (store.settingsDocument == nullptr)
        reloadIfChanged();
    if (store.settingsDocument == nullptr || ! edit (*store.settingsDocument))
        return false;

    const auto written = writeXmlFile (*store.settingsDocument, juce::File (settingsFilePath));
    ++store.settingsChangeCount;
    return written;
}
