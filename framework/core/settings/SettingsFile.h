#pragma once
// The maker's settings folder and the product's settings file, a process-wide cached XML document
// of sections (child elements of the root) and keys (their attributes).
//
// Lock order wherever locks nest: the controller's mutex, then the file lock, then the document
// lock. Both locks are recursive.
#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <memory>

class Parameter;

/** The settings folder "Velmora Labs" in the user's application-data folder, followed by "/" and
    subPath when that is not empty. On Linux the application-data folder is $XDG_CONFIG_HOME when
    it is set, else JUCE's (~/.config). */
juce::String getMakerDataFolder (const juce::String& subPath);

/** getMakerDataFolder (fileName) as a file; the empty file when there is no folder path. */
juce::File getMakerDataFile (const juce::String& fileName);

/** Creates the settings folder when it is missing; returns whether it exists. */
bool ensureMakerDataFolder();

/** The format of every file the framework writes: UTF-8 header, lines wrapped at 255, CR LF. */
extern const juce::XmlElement::TextFormat xmlTextFormat;

/** Writes element with xmlTextFormat into a temporary file next to file and renames it over file,
    so a failed or interrupted write leaves the old file whole. */
bool writeXmlFile (const juce::XmlElement& element, const juce::File& file);

/** The parsed root element of file, or null when it is missing or does not parse. */
std::unique_ptr<juce::XmlElement> readXmlFile (const juce::File& file);

/** The file's modification time in milliseconds, with sub-second precision; 0 when it has none. */
juce::int64 getFileModificationMs (const juce::File& file);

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
    static constexpr const char* rootName = "VelmoraLabs";

    explicit SettingsFile (const juce::String& fileName);

    const juce::String& getFileName() const { return settingsFileName; }
    const juce::String& getFilePath() const { return settingsFilePath; }

    /** Re-reads the file unless the cached document is current (same modification time). */
    void reloadIfChanged();
    /** Writes one key and the whole file, unless the key already holds value. A cached document
        that failed to load is never written, so a damaged file is not overwritten. */
    void setValue (const juce::String& section, const juce::String& key, const juce::String& value);
    /** Reads a key (or fallbackKey) from the cached document, loading it only when there is none. */
    bool getValue (const juce::String& section, const juce::String& key, const juce::String& fallbackKey,
                   juce::String& out);
    /** Sets the parameter's snap list from the key named by its id in the section "snap", or from
        defaultList when there is none or the stored list is refused. */
    void applySnapValues (Parameter& parameter, const juce::String& defaultList);
    /** Runs edit on the cached document under both locks, loading it when needed; when edit returns
        true the file is written once. Returns whether it was written. */
    bool editDocument (const std::function<bool (juce::XmlElement& root)>& edit);

    static juce::CriticalSection& getFileLock();
    static juce::CriticalSection& getDocumentLock();
    /** Counts reloads and written keys; editors compare it with the count they saw last. */
    static int getChangeCount();
    /** Drops the cached document (when the last processor goes, and between tests). */
    static void releaseDocument();
    /** Called after the file was rewritten outside the cached document (presets): the next write of
        a key re-reads it even when the clock did not advance between the two writes. */
    static void forgetModificationTime();

private:
    juce::String settingsFileName;
    juce::String settingsFilePath;
};
