#pragma once
#include "platform/aax/AaxInstance.h"

/** The editor view the bundle's class factory makes, detached and released when this goes. */
struct ViewHandle
{
    ViewHandle() = default;
    ViewHandle (const ViewHandle&) = delete;
    ViewHandle& operator= (const ViewHandle&) = delete;

    ~ViewHandle()
    {
        if (view != nullptr)
        {
            view->detach();
            view->release();
        }
    }

    aax::EffectView* view = nullptr;
};
