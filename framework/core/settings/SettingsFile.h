#pragma once
// The maker's settings folder and the product's settings file, a process-wide cached XML document
// of sections (child elements of the root) and keys (their attributes).
//
// Lock order wherever locks nest: the controller's mutex, then the file lock, then the document
// lock. Both locks are recursive. The file lock is the settings folder's lock (SettingsLock.h),
// shared with the other processes that use the folder: every write of a settings file re-reads
// the file under it first.
#include "framework/core/settings/SettingsFolder.h"
#include "framework/core/settings/SettingsLock.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

class Parameter;

/** The first child element whose tag equals tag ignoring case, or null. */
juce::XmlElement* findChildIgnoringCase (const juce::XmlElement& parent, const juce::String& tag);

/** Sets attribute on the first child of parent named childName (ignoring case), appending the
    child when there is none. */
void setChildAttribute (juce::XmlElement& parent, const juce::String& childName, const juce::String& attribute,
                        const juce::String& value);

/** Looks for the first of firstChild and its siblings named childName (ignoring case) and reads
    its attribute, or fallbackAttribute when that is missing; attribute names match exactly. */
bool getChildAttribute (const juce::XmlElement* firstChild, const juce::String& childName,
                        const juce::String& attribute, const juce::String& fallbackAttribute, juce::String& out);

/** One user of the cached settings document: a file name in the settings folder and the full path
    found by the last reload. The document, its change counter and the locks are shared by all. */
class SettingsFile
{
public:
    static constexpr const char* rootName = settingsRootName;

    explicit SettingsFile (const juce::String& fileName);

    const juce::String& getFileName() const { return settingsFileName; }
    const juce::String& getFilePath() const { return settingsFilePath; }

    /** Re-reads the file unless the cached document is current (same file identity). A file
        that cannot be read is moved aside and a new document started (readSettingsXml); one that
        may not be moved leaves no cached document. */
    void reloadIfChanged();
    /** Writes one key and the whole file, unless the key already holds value; the file is re-read
        under the file lock first, so keys other processes wrote survive. A cached document
        that failed to load is never written, so a damaged file is not overwritten. Returns false
        when the key could not be set or the file could not be written (the cached document then
        holds the value all the same). One refused because another process holds the lock
        file while the message thread, which never waits, set it waits for the next write
        (hasUnsavedChanges). */
    bool setValue (const juce::String& section, const juce::String& key, const juce::String& value);
    /** Whether a key set while another process held the lock file (SettingsFolderLock::
        lockFileBusy) waits to be written. */
    static bool hasUnsavedChanges();
    /** Writes the keys that wait (hasUnsavedChanges), once the lock file was let go; true when
        none wait any more. */
    bool writeUnsavedChanges();

    /** A key waiting for the next write: replacing, it replaces what the file holds; else the
        file's own value stays (a start-up repair). */
    struct WaitingKey
    {
        juce::String section, key, value;
        bool replacing = false;
    };
    /** The keys that wait while hasUnsavedChanges, for a write that outlives the instances
        (empty when none waits); none waits here after. */
    static std::vector<WaitingKey> takeUnsavedChanges();
    /** Writes keys (as takeUnsavedChanges gave them) into the file, re-read first, with any
        other key waiting; true when written. */
    bool writeKeys (const std::vector<WaitingKey>& keys);
    /** Sets a key in the cached document only, unless it already holds value; the next write of
        the file takes it along, and so does a reload until then, unless the file read holds the
        key itself (a start-up repair gives way to it) or, replacing, whatever it holds. Start-up
        repairs use it, so that building an instance, or opening its editor, writes the file at
        most once. */
    void setValueWithNextWrite (const juce::String& section, const juce::String& key, const juce::String& value,
                                bool replacing = false);
    /** Reads a key (or fallbackKey) from the cached document, loading it only when there is none. */
    bool getValue (const juce::String& section, const juce::String& key, const juce::String& fallbackKey,
                   juce::String& out);
    /** Sets the parameter's snap list from the key named by its id in the section "snap", or from
        defaultList when there is none or the stored list is refused. */
    void applySnapValues (Parameter& parameter, const juce::String& defaultList);
    /** Writes the keys set for the next write at once when the file is new (it was missing or of
        zero bytes, or was moved aside as damaged), so that a new file holds the start-up keys from
        the first. A file the user has is left as it is: building an instance, which a listing or
        a render does only to read, never rewrites it, and the keys travel with its next write.
        While another process holds the lock file nothing is written, nor waits to be: the keys
        travel with the next write there too. Returns whether it was written. */
    bool writeIfNew();
    /** Runs edit on the cached document under both locks, re-read from the file first; when edit returns
        true, or keys set for the next write are waiting, the file is written once. Returns whether
        it was written. */
    bool editDocument (const std::function<bool (juce::XmlElement& root)>& edit);

    static SettingsFolderLock& getFileLock();
    static juce::CriticalSection& getDocumentLock();
    /** Counts reloads and written keys; editors compare it with the count they saw last. */
    static int getChangeCount();
    /** Drops the cached document (when the last processor goes, and between tests). */
    static void releaseDocument();
    /** Called after the file was rewritten outside the cached document (presets): the next look
        re-reads it, and the change counter moves so that the editors of the process look. */
    static void forgetModificationTime();

private:
    void reload (bool always);

    juce::String settingsFileName;
    juce::String settingsFilePath;
};
