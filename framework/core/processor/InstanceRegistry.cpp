/*
 * A function-local static gives one registry per process, built on first use.
 */
#include "framework/core/processor/InstanceRegistry.h"

InstanceRegistry& instanceRegistry()
{
    static InstanceRegistry registry;
    return registry;
}
