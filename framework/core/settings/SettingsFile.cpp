#include "framework/core/settings/SettingsFile.h"

#include "framework/core/parameters/Parameter.h"
#include "framework/files/HeldDescriptor.h"
#include "framework/files/PathBytes.h"

#include <array>
#include <utility>
#include <vector>

namespace
{
struct GlobalSettingsStore
{
    std::unique_ptr<juce::XmlElement> settingsDocument;
    // Section, key and value of keys set in the cached document that the file does not hold yet.
    // A start-up repair gives way to what the file holds; a value set (the user's, the running
    // version's) replaces it.
    using KeyForNextWrite = SettingsFile::WaitingKey;
    std::vector<KeyForNextWrite> keysForNextWrite;
    std::atomic<int> settingsChangeCount { 0 };
    // The file as the cached document last read it; unknown (default) forces the next read.
    FileIdentity settingsIdentity;
    // The last read found no file there at all: none there still is nothing new to read.
    bool readNoFile = false;
    // The last read found no file of the user's (missing, zero bytes, or moved aside as damaged).
    bool fileIsNew = false;
    // A key the user changed waits among keysForNextWrite for the lock file another process holds.
    bool unsavedChanges = false;
    juce::CriticalSection settingsDocumentLock;
};

GlobalSettingsStore& globalSettingsStore()
{
    static GlobalSettingsStore store;
    return store;
}

/** Whether something other than a folder stands where file leads: what a read would take as the
    settings file. */
bool fileStandsAt (const juce::File& file)
{
    const auto kind = kindOnPath (pathBytes (file));
    return kind != 0 && kind != S_IFDIR;
}
} // namespace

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

SettingsFolderLock& SettingsFile::getFileLock() { return settingsFolderLock(); }
juce::CriticalSection& SettingsFile::getDocumentLock() { return globalSettingsStore().settingsDocumentLock; }
int SettingsFile::getChangeCount() { return globalSettingsStore().settingsChangeCount.load(); }

void SettingsFile::releaseDocument()
{
    // The document lock alone: the last processor calls this under the instance registry's lock,
    // inside which only the document lock may nest.
    auto& store = globalSettingsStore();
    const juce::ScopedLock documentLock (store.settingsDocumentLock);
    store.settingsDocument.reset();
    store.keysForNextWrite.clear();
    store.unsavedChanges = false;
    store.settingsIdentity = {};
    store.readNoFile = false;
}

void SettingsFile::forgetModificationTime()
{
    auto& store = globalSettingsStore();
    const ScopedSettingsLock fileLock (getFileLock());
    const juce::ScopedLock documentLock (store.settingsDocumentLock);
    store.settingsIdentity = {};
    store.readNoFile = false;
    // The file changed: every editor of the process looks at it again (its user presets).
    ++store.settingsChangeCount;
}

void SettingsFile::reloadIfChanged() { reload (false); }

void SettingsFile::reload (bool always)
{
    auto& store = globalSettingsStore();
    const ScopedSettingsLock fileLock (getFileLock());
    const juce::ScopedLock documentLock (store.settingsDocumentLock);

    if (! always && store.settingsDocument != nullptr && settingsFilePath.isNotEmpty())
    {
        // Still no file where the last read found none: read again, it would move the change
        // counter, and every editor would reload and lay itself out again on each tick.
        const juce::File current (settingsFilePath);
        if (fileStandsAt (current) ? getFileIdentity (current) == store.settingsIdentity : store.readNoFile)
            return;
    }

    if (! ensureMakerDataFolder())
        return;

    settingsFilePath = getMakerDataFolder (settingsFileName);
    const juce::File file (settingsFilePath);

    // Read under the settings lock: no instance of ours is half-way through changing it, and
    // the identity taken here is that of the file read.
    auto read = readSettingsXml (file);
    store.settingsDocument = std::move (read.root);
    store.fileIsNew = read.isNew;
    if (store.settingsDocument == nullptr)
        return;

    // Keys waiting for the next write stay set, unless the file now holds them itself.
    for (const auto& waiting : store.keysForNextWrite)
    {
        juce::String current;
        if (waiting.replacing || ! getChildAttribute (store.settingsDocument->getFirstChildElement(), waiting.section, waiting.key, {}, current))
            setChildAttribute (*store.settingsDocument, waiting.section, waiting.key, waiting.value);
    }

    store.settingsIdentity = getFileIdentity (file);
    store.readNoFile = ! fileStandsAt (file);
    ++store.settingsChangeCount;
}

namespace
{
bool writeDocument (GlobalSettingsStore& store, const juce::String& path)
{
    if (! writeXmlFile (*store.settingsDocument, juce::File (path)))
        return false;
    if (store.unsavedChanges)
        noteWaitingChangeWritten();
    store.keysForNextWrite.clear();
    store.unsavedChanges = false;
    // Our own write is what the cached document holds: no need to read it back.
    store.settingsIdentity = getFileIdentity (juce::File (path));
    store.readNoFile = false;
    return true;
}
} // namespace

bool SettingsFile::setValue (const juce::String& section, const juce::String& key, const juce::String& value)
{
    auto& store = globalSettingsStore();
    const ScopedSettingsLock fileLock (getFileLock());
    const juce::ScopedLock documentLock (store.settingsDocumentLock);

    juce::String current;
    if (store.settingsDocument != nullptr
        && getChildAttribute (store.settingsDocument->getFirstChildElement(), section, key, {}, current)
        && current == value)
        return true;

    // Another process may have written the file since it was read: the change goes into what
    // the file holds now, read under the lock that every writer holds.
    reload (true);

    if (store.settingsDocument == nullptr)
        return false;

    setChildAttribute (*store.settingsDocument, section, key, value);
    const auto written = writeDocument (store, settingsFilePath);
    if (! written && getFileLock().lockFileBusy())
    {
        // Kept for the write that follows the other process's hold (writeUnsavedChanges).
        store.keysForNextWrite.push_back ({ section, key, value, true });
        store.unsavedChanges = true;
        noteWriteWaitingForLockFile();
    }
    ++store.settingsChangeCount;
    return written;
}

bool SettingsFile::hasUnsavedChanges()
{
    auto& store = globalSettingsStore();
    const juce::ScopedLock documentLock (store.settingsDocumentLock);
    return store.unsavedChanges;
}

bool SettingsFile::writeUnsavedChanges()
{
    if (! hasUnsavedChanges())
        return true;
    return editDocument ([] (juce::XmlElement&) { return false; });
}

std::vector<SettingsFile::WaitingKey> SettingsFile::takeUnsavedChanges()
{
    auto& store = globalSettingsStore();
    const juce::ScopedLock documentLock (store.settingsDocumentLock);
    if (! std::exchange (store.unsavedChanges, false))
        return {};
    return std::exchange (store.keysForNextWrite, {});
}

bool SettingsFile::writeKeys (const std::vector<WaitingKey>& keys)
{
    return editDocument ([&keys] (juce::XmlElement& root)
    {
        for (const auto& waiting : keys)
        {
            juce::String current;
            if (waiting.replacing || ! getChildAttribute (root.getFirstChildElement(), waiting.section, waiting.key, {}, current))
                setChildAttribute (root, waiting.section, waiting.key, waiting.value);
        }
        return ! keys.empty();
    });
}

void SettingsFile::setValueWithNextWrite (const juce::String& section, const juce::String& key, const juce::String& value,
                                          bool replacing)
{
    auto& store = globalSettingsStore();
    const ScopedSettingsLock fileLock (getFileLock());
    const juce::ScopedLock documentLock (store.settingsDocumentLock);

    if (store.settingsDocument == nullptr)
        reloadIfChanged();
    if (store.settingsDocument == nullptr)
        return;

    juce::String current;
    if (getChildAttribute (store.settingsDocument->getFirstChildElement(), section, key, {}, current) && current == value)
        return;

    setChildAttribute (*store.settingsDocument, section, key, value);
    store.keysForNextWrite.push_back ({ section, key, value, replacing });
    ++store.settingsChangeCount;
}

bool SettingsFile::getValue (const juce::String& section, const juce::String& key, const juce::String& fallbackKey,
                             juce::String& out)
{
    auto& store = globalSettingsStore();
    const ScopedSettingsLock fileLock (getFileLock());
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
    const ScopedSettingsLock fileLock (getFileLock());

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

bool SettingsFile::writeIfNew()
{
    auto& store = globalSettingsStore();
    const ScopedSettingsLock fileLock (getFileLock());
    const juce::ScopedLock documentLock (store.settingsDocumentLock);

    reload (true); // a file another process made meanwhile is the user's
    if (store.settingsDocument == nullptr || ! store.fileIsNew || store.keysForNextWrite.empty())
        return false;
    // Held by another process: a new file holds start-up keys only, nobody's change, so it waits
    // for nothing and holds nobody up. Its keys go with the next write, or the next instance
    // that finds no file makes it.
    if (getFileLock().lockFileBusy())
        return false;
    return writeDocument (store, settingsFilePath);
}

bool SettingsFile::editDocument (const std::function<bool (juce::XmlElement&)>& edit)
{
    auto& store = globalSettingsStore();
    const ScopedSettingsLock fileLock (getFileLock());
    const juce::ScopedLock documentLock (store.settingsDocumentLock);

    reload (true); // what the file holds now, as for a single key
    if (store.settingsDocument == nullptr)
        return false;
    const bool edited = edit (*store.settingsDocument);
    if (! edited && store.keysForNextWrite.empty())
        return false;

    const auto written = writeDocument (store, settingsFilePath);
    if (edited)
        ++store.settingsChangeCount;
    return written;
}
