#include "framework/files/DesktopFileChooser.h"

#include "framework/files/HeldDescriptor.h"
#include "framework/files/PathBytes.h"
#include "framework/files/StartedProgram.h"

#include <cstdlib>

namespace
{
/** An answer's bound: one path, however long a name the system allows. */
constexpr size_t maxAnswerBytes = 65536;

bool isKdeSession()
{
    const auto* session = std::getenv ("KDE_FULL_SESSION");
    return session != nullptr && std::string (session) == "true";
}
} // namespace

std::vector<std::string> desktopChooserArguments (const DesktopFileRequest& request, std::vector<std::string>& environment)
{
    const auto zenity = programInPath ("zenity"), kdialog = programInPath ("kdialog");
    const auto start = pathBytes (request.start);
    const auto title = request.title.toStdString();
    const auto patterns = juce::StringArray::fromTokens (request.pattern, ";,|", "\"");
    std::vector<std::string> args;
    if (! kdialog.empty() && (isKdeSession() || zenity.empty()))
    {
        args.push_back (kdialog);
        if (! title.empty())
            args.push_back ("--title=" + title);
        if (request.parentWindow != 0)
        {
            args.push_back ("--attach");
            args.push_back (std::to_string (request.parentWindow));
        }
        args.push_back (request.forSaving ? "--getsavefilename" : "--getopenfilename");
        args.push_back (start);
        args.push_back ("(" + patterns.joinIntoString (" ").toStdString() + ")");
        return args;
    }
    if (zenity.empty())
        return {};
    args = { zenity, "--file-selection" };
    if (request.forSaving)
    {
        args.push_back ("--save");
        args.push_back ("--confirm-overwrite");
    }
    if (! title.empty())
        args.push_back ("--title=" + title);
    if (request.pattern.isNotEmpty() && request.pattern != "*" && request.pattern != "*.*")
        args.push_back ("--file-filter=" + patterns.joinIntoString (" ").toStdString());
    // The start given whole (no change of this process's working folder): a folder's path ends
    // with "/", for zenity to open in it rather than propose its name.
    struct stat info {};
    const bool folder = lookOnPath (start, info) && S_ISDIR (info.st_mode);
    args.push_back ("--filename=" + start + (folder && start.back() != '/' ? "/" : ""));
    // Given to the program alone, never set in this process's environment.
    if (request.parentWindow != 0)
        environment.push_back ("WINDOWID=" + std::to_string (request.parentWindow));
    return args;
}

std::optional<juce::File> askDesktopChooser (const DesktopFileRequest& request, const std::function<bool()>& stop)
{
    std::vector<std::string> environment;
    const auto args = desktopChooserArguments (request, environment);
    if (args.empty())
        return std::nullopt;
    auto answer = runProgramForAnswer (args, environment, maxAnswerBytes, stop);
    // More than any path: no answer to trust.
    if (answer.cut)
        return std::nullopt;
    // Both programs end 1 when the user cancels, with nothing written; a stop ends it with nothing
    // chosen.
    if (answer.status == 1 || (answer.status == -1 && stop && stop()))
        return juce::File();
    if (answer.status != 0)
        return std::nullopt;
    if (! answer.output.empty() && answer.output.back() == '\n')
        answer.output.pop_back();
    // Only a whole path is an answer.
    if (answer.output.empty() || answer.output[0] != '/' || answer.output.find ('\0') != std::string::npos)
        return juce::File();
    return juce::File (stringOfBytes (answer.output));
}
