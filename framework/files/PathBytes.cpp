#include "framework/files/PathBytes.h"

#include <algorithm>
#include <cstring>

juce::String stringOfBytes (const std::string& bytes)
{
    // Copied into the string's own buffer as they are: every conversion JUCE offers reads the
    // bytes as UTF-8 and writes another character for a byte that is not (caf\xe9), which names
    // another file. A path holds no NUL, so the bytes up to the first one are the path.
    const auto size = std::min (bytes.size(), std::strlen (bytes.c_str()));
    juce::String text;
    text.preallocateBytes (size + 1);
    auto* buffer = const_cast<char*> (text.getCharPointer().getAddress());
    std::memcpy (buffer, bytes.data(), size);
    buffer[size] = 0;
    return text;
}

std::pair<std::string, std::string> splitAtLastSlash (const std::string& path)
{
    const auto slash = path.rfind ('/');
    if (slash == std::string::npos)
        return { ".", path };
    return { slash == 0 ? std::string ("/") : path.substr (0, slash), path.substr (slash + 1) };
}

juce::File childOf (const juce::File& folder, const juce::String& relativePath)
{
    return juce::File (folder.getFullPathName() + "/" + relativePath);
}
