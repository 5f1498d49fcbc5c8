/*
 * Keeps one release function in an atomic pointer; release runs it only while one is registered.
 */
#include "framework/core/processor/FontCollectionRelease.h"

#include <atomic>

namespace FontCollectionRelease
{
namespace
{
std::atomic<Function> registered { nullptr };
}

void registerFunction (Function release) noexcept
{
    registered.store (release);
}

void release()
{
    if (auto function = registered.load())
        function();
}
} // namespace FontCollectionRelease
