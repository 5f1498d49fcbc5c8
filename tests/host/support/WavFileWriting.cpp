/*
 * Writes and reads WAV test files through descriptors. writeFloatWavFile opens the target's
 * folder, creates a held temporary in it, streams the clip through WavFileWriter and only at the
 * end puts the file in place; it returns the first error text met. Both readers share openInput,
 * which opens the path once through PathWalk and turns a failure into a message. The descriptor
 * then goes to the reader, and Descriptor closes it when the function returns.
 */
#include "WavFileWriting.h"

#include "OutputFile.h"
#include "WavFileWriter.h"

#include "framework/files/DescriptorFiles.h"
#include "framework/files/PathBytes.h"
#include "framework/files/PathWalk.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>

juce::String writeFloatWavFile (const juce::File& file, const AudioClip& clip)
{
    // The path is split at its last slash so the folder can be opened on its own (O_PATH, as an
    // anchor only) and the file created relative to it.
    const auto [folderPath, name] = splitAtLastSlash (pathBytes (file));
    const Descriptor folder (::open (folderPath.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (folder.fd < 0)
        return "cannot write '" + file.getFullPathName() + "': " + juce::String (std::strerror (errno));
    OutputFile out;
    WavFileWriter writer;
    // file.exists() tells OutputFile whether a file is already there; each step returns its error
    // at once, before putInPlace is reached.
    if (auto error = out.createIn (folder.fd, name, "'" + shownPath (pathBytes (file)) + "'", file.exists()); error.isNotEmpty())
        return error.text();
    if (auto error = writer.start (out, clip.sampleRate, clip.numChannels()); error.isNotEmpty())
        return error.text();
    writer.write (clip.buffer.getArrayOfReadPointers(), clip.numFrames());
    if (auto error = writer.finish(); error.isNotEmpty())
        return error.text();
    return out.putInPlace().text();
}

namespace
{
/** The file at file opened as the run's files open an input, or why not. */
ShownText openInput (const juce::File& file, int& fd)
{
    const auto path = pathBytes (file);
    PathWalk walk (LinkRule::read);
    // O_NONBLOCK keeps the open from waiting for a writer on a pipe; O_NOCTTY keeps a terminal
    // from becoming the controlling one.
    fd = walk.open (AT_FDCWD, path, O_RDONLY | O_NONBLOCK | O_NOCTTY);
    if (fd >= 0)
        return {};
    // A device, pipe or socket is refused before it is opened, as the run's own inputs are.
    if (errno == ENXIO)
        return "cannot read '" + shownPath (path) + "': it is not a regular file";
    return errno == ENOENT ? "cannot find '" + shownPath (path) + "'" : "cannot read '" + shownPath (path) + "': " + shownText (std::strerror (errno));
}
} // namespace

ShownText openWavReader (WavFileReader& reader, const juce::File& file)
{
    int fd = -1;
    if (auto error = openInput (file, fd); error.isNotEmpty())
        return error;
    // held closes the descriptor when this returns, after reader.open has used it.
    const Descriptor held (fd);
    return reader.open (held.fd, shownPath (pathBytes (file)));
}

ShownText readWavFileAt (const juce::File& file, AudioClip& clip)
{
    int fd = -1;
    if (auto error = openInput (file, fd); error.isNotEmpty())
        return error;
    const Descriptor held (fd);
    return readWavFile (held.fd, shownPath (pathBytes (file)), clip);
}
