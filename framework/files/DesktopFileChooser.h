#pragma once
// The desktop's file chooser: the desktop's own chooser program (zenity, or kdialog in a KDE
// session), run as every program this one starts is (StartedProgram.h: found in PATH's absolute
// folders only, no shell, nothing of ours left open to it) and waited for off the message thread;
// where neither is installed (or it fails), the editor shows a browser of its own, which runs no
// program. What either names is opened through the unit as any name the user gives.
#include <juce_core/juce_core.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

struct DesktopFileRequest
{
    bool forSaving = false;        ///< a save dialog that asks before replacing a file; else an open dialog
    juce::String title;
    juce::File start;              ///< the folder it opens in, or for saving the file it proposes in its folder
    juce::String pattern;          ///< wildcards of the files shown ("*.zip"), separated by ';', ',' or '|'
    juce::uint64 parentWindow = 0; ///< the window it belongs to, to stay above it; 0 for none
};

/** The chooser program's arguments for request: zenity, or kdialog in a KDE session or where
    zenity is missing; empty where neither is found. environment receives the entries it is given
    on top of those every started program gets (programEnvironment). */
std::vector<std::string> desktopChooserArguments (const DesktopFileRequest& request, std::vector<std::string>& environment);

/** Runs the chooser program for request and waits for the user's answer: the file picked; the
    empty file when the user cancels or stop ends it (as runProgramForAnswer's); nullopt where no
    chooser program is found or it fails. Blocks: on a job's thread, never the message thread. */
std::optional<juce::File> askDesktopChooser (const DesktopFileRequest& request, const std::function<bool()>& stop);
