#pragma once
#include <juce_core/juce_core.h>

/**
    A file a run writes: written under a fresh hidden name beside its target, held while it is
    written (createHeldTemporaryFile), and put in place only by commit, so a failed run leaves
    neither a partial file nor a replaced one behind, and one killed leaves a temporary that the
    next commit into the folder removes. A target that is a link is written through, so the link
    stays.
*/
class OutputFile
{
public:
    OutputFile() = default;
    /** Removes the temporary unless it was committed. */
    ~OutputFile();

    /** Makes a program that a signal ends (an interrupt, SIGTERM, SIGQUIT, a closed pipe, any
        signal whose default is to end it but those of a fault) remove the temporaries it has open
        before it ends, and a write beyond the file size limit an error rather than the end of the
        program. A signal the program was started with ignored stays ignored. */
    static void removeTemporariesOnSignals();

    /** Creates the temporary beside target. Returns an error text, empty on success. */
    juce::String create (const juce::File& target);

    /** Appends bytes, buffered. Returns false on a write error, which the file then keeps. */
    bool write (const void* data, size_t count);
    /** Writes bytes at an offset, after what is buffered. */
    bool writeAt (juce::int64 offset, const void* data, size_t count);

    /** Flushes the temporary and syncs it to the disk; nothing can be written after. Returns an
        error text, empty on success. */
    juce::String finish();
    /** Puts the finished temporary in the target's place and removes, from the target's folder,
        the temporaries of writers that ended without doing so (removeStaleTemporaryFiles).
        Returns an error text, empty on success. */
    juce::String commit();

    const juce::File& target() const { return targetFile; }
    const juce::File& temporary() const { return temporaryFile; }

private:
    bool flush();
    void discard();
    void forget();

    juce::File targetFile, temporaryFile;
    int fd = -1;
    bool failed = false, finished = false, committed = false;
    std::vector<char> buffer;
    int lastError = 0;
    int signalSlot = -1;

    JUCE_DECLARE_NON_COPYABLE (OutputFile)
};

/** Writes a whole text into file's temporary. Returns an error text, empty on success. */
juce::String writeText (OutputFile& file, const juce::String& text);
