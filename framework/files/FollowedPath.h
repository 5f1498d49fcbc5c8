#pragma once
// A path named by a juce::File as a write follows it, for the code that keeps its files by such
// names (the settings, the local data): where its links lead by the written rule, what stands at
// it, and a refused link as a message says it. The followed name is handed back only where JUCE
// keeps it whole, as UTF-8 text (TextOfBytes.h's check, header only: the unit links no text).
#include "framework/files/PathWalk.h"

#include <juce_core/juce_core.h>

#include <sys/types.h>

/** The file that path stands for once its symbolic links are followed, whether the last one
    leads anywhere or not, by the rule of a written file (PathWalk): named by the path of the folder
    it lies in as the system names that folder, so no link stands on the way any more. The empty
    file where it cannot be followed or leads to a name that is not UTF-8 text; why, when given, then says why, to follow the path's name
    ("is reached through "/tmp/s/x", a symbolic link that belongs to user 'nobody', ..."), and
    refused which link was not followed, if one was not. */
juce::File followLinksToWrite (const juce::File& path, juce::String* why = nullptr, RefusedLink* refused = nullptr);

/** A link the walk did not follow as a message names it: its path, its owner, and the rule
    ("/tmp/s/x", a symbolic link that belongs to user 'nobody', in a folder ...). */
juce::String refusedLinkText (const RefusedLink& refused);

/** The kind of what lies at path (S_IFDIR, S_IFREG, S_IFLNK, ...), links not followed; 0 when
    nothing does. */
mode_t kindAt (const juce::File& path);
