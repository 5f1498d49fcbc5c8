#include "WavFileWriting.h"

#include "OutputFile.h"
#include "WavFileWriter.h"

#include "framework/files/DescriptorFiles.h"
#include "framework/files/PathBytes.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>

juce::String writeFloatWavFile (const juce::File& file, const AudioClip& clip)
{
    const auto [folderPath, name] = splitAtLastSlash (pathBytes (file));
    const Descriptor folder (::open (folderPath.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (folder.fd < 0)
        return "cannot write '" + file.getFullPathName() + "': " + juce::String (std::strerror (errno));
    OutputFile out;
    WavFileWriter writer;
    if (auto error = out.createIn (folder.fd, name, "'" + shownPath (pathBytes (file)) + "'"); error.isNotEmpty())
        return error.text();
    if (auto error = writer.start (out, clip.sampleRate, clip.numChannels()); error.isNotEmpty())
        return error.text();
    writer.write (clip.buffer.getArrayOfReadPointers(), clip.numFrames());
    if (auto error = writer.finish(); error.isNotEmpty())
        return error.text();
    return out.putInPlace().text();
}
