/*
 * Puts one of two ways of reaching REAPER behind the same queries. When reaperHost is set,
 * function and context lookups go to the VST3 interface; otherwise they go through the VST2
 * callback with the vendor opcode. The factories refuse a missing callback or host, so a built
 * object always has one of the two. getFunc wraps getFunction for ReaperFunctionTable::load.
 */
#include "platform/reaper/ReaperExtensions.h"

namespace reaper
{
ReaperExtensions::ReaperExtensions (VstHostCallback callback, IReaperHostApplication* host)
    : hostCallback (std::move (callback)), reaperHost (host)
{
}

std::unique_ptr<ReaperExtensions> ReaperExtensions::forVst2 (VstHostCallback callback)
{
    if (! callback)
        return nullptr;
    // The constructor is private, so std::make_unique cannot reach it.
    return std::unique_ptr<ReaperExtensions> (new ReaperExtensions (std::move (callback), nullptr));
}

std::unique_ptr<ReaperExtensions> ReaperExtensions::forVst3 (IReaperHostApplication* host)
{
    if (host == nullptr)
        return nullptr;
    // No callback is stored; every query goes to host from now on.
    return std::unique_ptr<ReaperExtensions> (new ReaperExtensions ({}, host));
}

ReaperExtensions::~ReaperExtensions()
{
    // Releases the one reference that forVst3 took over.
    if (reaperHost != nullptr)
        reaperHost->release();
}

void* ReaperExtensions::getFunction (const char* name) const
{
    if (reaperHost != nullptr)
        return reaperHost->getReaperApi (name);
    // The name travels in ptr, with const_cast needed because the callback's ptr is non-const; the
    // integer answer is the function's address, or 0 when unknown.
    return reinterpret_cast<void*> (hostCallback (vendorOpcode, vendorGetFunction, 0, const_cast<char*> (name), 0.0f));
}

void* ReaperExtensions::getContext (int k) const
{
    if (reaperHost != nullptr)
        return reaperHost->getReaperParent ((juce::uint32) k);
    // k travels in value, while index carries the vendor request.
    return reinterpret_cast<void*> (hostCallback (vendorOpcode, vendorGetContext, (juce::pointer_sized_int) k, nullptr, 0.0f));
}

std::function<void* (const char*)> ReaperExtensions::getFunc() const
{
    // Captures this, so the lookup must not be called after this object is destroyed.
    return [this] (const char* name) { return getFunction (name); };
}
} // namespace reaper
