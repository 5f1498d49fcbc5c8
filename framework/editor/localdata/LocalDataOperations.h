#pragma once
// The "Local Data" operations as the user meets them: each asks through UserPrompts, works on the
// maker's settings folder through the package functions (LocalDataPackage.h) and reports what
// happened in a message. The preferences page owns one and only forwards its buttons' clicks.
// Message thread only.
#include "framework/editor/localdata/LocalDataImportJob.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

class LocalDataOperations
{
public:
    /** owner places the prompts and may go before this object; importBusy hears true when an
        import starts and false when it has ended, never while this object is destroyed. */
    LocalDataOperations (juce::Component* owner, std::function<void (bool busy)> importBusy);

    /** Returns at once: an import under way goes on to its end and reports its outcome over the
        editor the page belonged to, while that editor is open. */
    ~LocalDataOperations();

    /** Asks for the zip file to write and exports the settings folder into it. */
    void exportPackage();
    /** Asks for a package and imports it on a thread of its own; one chosen after this object
        is gone is not imported. While an import of this process runs (from any page), none is
        started, and the user is told so. */
    void importPackage();
    /** Asks twice, then deletes the settings folder with everything in it. */
    void deleteAll();
    /** Shows the settings folder in the file manager, when there is one. */
    void reveal() const;

private:
    void startImport (const juce::File& package);

    juce::Component::SafePointer<juce::Component> owner;
    std::function<void (bool)> importBusy;
    std::unique_ptr<LocalDataImportJob> importJob;

    JUCE_DECLARE_WEAK_REFERENCEABLE (LocalDataOperations)
    JUCE_DECLARE_NON_COPYABLE (LocalDataOperations)
};
