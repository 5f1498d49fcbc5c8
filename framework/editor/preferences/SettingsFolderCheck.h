#pragma once
// Every time the preferences page opens it checks that the user who runs the host can write the
// settings folder. When not, it first restores the owner's write permission; when the folder
// belongs to another account, and nobody else may put something else at its name, it offers,
// after a warning, to hand it to the user through the system's privilege helper, which is waited
// for on a job's thread; and it tells the user when the folder still cannot be written and shows
// it in the file manager.
#include <juce_gui_basics/juce_gui_basics.h>

/** Runs the check on folder (the maker's settings folder by default), asking through
    UserPrompts::current() over editor (null: wherever the prompts put it). Returns at once; what
    follows a warning runs once the user has dismissed it, the helper on a job's thread and the
    messages after it on the message thread, shown only while the editor is open; the helper
    ends with it. Message thread. */
void checkSettingsFolderAccess (const juce::File& folder, juce::Component* editor = nullptr);
void checkSettingsFolderAccess (juce::Component* editor = nullptr);

/** Gives the owner write permission on folder and everything in it, links not followed; group and
    others keep the permissions they had. False when some entry could not be reached or changed. */
bool makeWritableForOwner (const juce::File& folder);
