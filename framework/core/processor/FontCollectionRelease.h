#pragma once
// The process-wide font collection belongs to the look-and-feels, which the framework core does
// not link. They register how to release it; the last processor to go calls that function, so
// the typefaces do not outlive every instance of the plug-in.

namespace FontCollectionRelease
{
using Function = void (*)();

/** Registers the function that releases the collection (null removes it). */
void registerFunction (Function release) noexcept;

/** Runs the registered function, if any. Called by the last processor's destructor while it
    holds the instance registry's lock. */
void release();
} // namespace FontCollectionRelease
