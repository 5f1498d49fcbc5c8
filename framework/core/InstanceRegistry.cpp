/*
 * Built on first call and shared by every caller afterwards.
 */
#include "framework/core/InstanceRegistry.h"

InstanceRegistry& instanceRegistry()
{
    static InstanceRegistry registry;
    return registry;
}
