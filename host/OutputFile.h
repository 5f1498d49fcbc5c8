#pragma once
#include "framework/text/ShownText.h"

#include <juce_core/juce_core.h>

#include <csignal>
#include <string>
#include <sys/stat.h>
#include <vector>

/**
    A file a run writes: written under a fresh hidden name beside its target, in the target's
    folder held open, and put in place only by putInPlace, so a failed run leaves neither a partial
    file nor a replaced one behind, and one killed leaves a temporary that the next write of that
    file removes. Or a stream the program was given (its standard output, a terminal): written
    in place by putInPlace, never replaced.
*/
class OutputFile
{
public:
    OutputFile() = default;
    /** Removes the temporary unless it was put in place. */
    ~OutputFile();

    /** Makes a program that a signal ends (an interrupt, SIGTERM, SIGQUIT, a closed pipe, any
        signal whose default is to end it but those of a fault) remove the temporaries it has open
        before it ends, and a write beyond the file size limit an error rather than the end of the
        program. A signal the program was started with ignored stays ignored. */
    static void removeTemporariesOnSignals();

    /** The signals removeTemporariesOnSignals catches: held back while outputs are put in place. */
    static const sigset_t& endingSignals();

    /** Holds back those signals, in every thread: one that comes meanwhile is only noted. */
    static void holdEndingSignals();
    /** Ends the hold, nothing put in place: the first signal noted meanwhile now ends the program
        as it would have. */
    static void releaseEndingSignals();
    /** Ends the hold, outputs put in place: from now on such a signal removes the temporaries
        still open, says lastLine (what is in place) and the signal on the descriptor sayOn where
        that takes it without waiting, and ends the program with status; one noted meanwhile does
        so now. */
    static void releaseEndingSignalsPlaced (int status, const ShownText& lastLine, int sayOn);

    /** Creates the temporary for the file name (its bytes) of the folder open at folder, which
        this object keeps open (a duplicate of it); named names the file in errors (the output
        ('o.wav')), and folderPath the folder as the user gave it (empty: the working folder), by
        which messages name the temporary. replacing: a file stood at the name when it was
        judged, which putInPlace replaces; else putInPlace replaces nothing, and a file put at the
        name since (another user's, in a folder they may write) stays. Returns an error text, empty
        on success. */
    ShownText createIn (int folder, const std::string& name, const ShownText& named, bool replacing, const std::string& folderPath = {});

    /** Writes into the stream open at fd, which this object then owns, in place and only at
        putInPlace; everything is held until then. */
    void streamTo (int fd, const ShownText& named);

    /** Appends bytes, buffered. Returns false on a write error, which the file then keeps. */
    bool write (const void* data, size_t count);
    /** Writes bytes at an offset, after what is buffered (never into a stream). */
    bool writeAt (juce::int64 offset, const void* data, size_t count);

    /** Flushes the temporary and syncs it to the disk; nothing can be written after. Returns an
        error text, empty on success. */
    ShownText finish();
    /** Puts the finished temporary in the target's place, or writes the stream. Returns an error
        text, empty on success. */
    ShownText putInPlace();
    /** Removes, from the target's folder, the temporaries of writers that ended without putting
        them in place (removeStaleTemporaryFiles). */
    void removeLeftovers();
    /** Looks at the file put in place, wherever it is now: its descriptor is held until this
        object goes. False for a stream, or before it is in place. */
    bool lookAtPlaced (struct stat& info) const;
    /** Where the file put in place is now, as the system names it; empty once it is removed (or
        for a stream, or before it is in place). */
    std::string placedPath() const;
    bool isStream() const { return stream; }
    /** The descriptor written through. */
    int descriptor() const { return fd; }

private:
    bool flush();
    void discard();
    void forget();

    ShownText shownName;
    /** The temporary's path, as messages name it: its folder as the user gave it. */
    std::string temporaryPath() const;

    std::string targetName, temporaryFile, folderGiven;
    bool replacesAFile = false;
    int folderFd = -1;
    int fd = -1;
    bool stream = false;
    bool failed = false, finished = false, committed = false;
    std::vector<char> buffer;
    int lastError = 0;
    int signalSlot = -1;

    JUCE_DECLARE_NON_COPYABLE (OutputFile)
};

/** Writes a whole text into file's temporary. Returns an error text, empty on success. */
ShownText writeText (OutputFile& file, const juce::String& text);
