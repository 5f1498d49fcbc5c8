// The base editor's per-frame work on the message thread.
#include "framework/editor/VelmoraLabsEditor.h"

void VelmoraLabsEditor::timerThreadCallback()
{
    // The curtain hides the first frames, which a product builds in bits: it lets the editor
    // show through at the third tick and is gone at the fourth.
    if (tickCount <= 49)
        ++tickCount;
    if (tickCount == 4)
        removeChildComponent (&curtain);
    else if (tickCount == 3)
        curtain.setAlpha (0.5f);

    notificationTickCount = (notificationTickCount + 1) % 200;

    // Help regions follow the layout.
    if (auto* help = dynamic_cast<DynamicHelpOverlay*> (helpOverlay.get()))
        addHelpRegions (help);
}
