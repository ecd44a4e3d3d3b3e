/*
 * alloc.h --
 *
 *	The one place where the command layer obtains and releases its own
 *	storage: solver records, work arrays, state blocks and the package
 *	record.  Normally that is the interpreter's allocator.  A build with
 *	KIVRAN_SYSTEM_ALLOC (every sanitizer build) takes the system allocator
 *	instead: the interpreter's allocator carves small blocks out of larger
 *	pools, so an access past the end of RWORK, IWORK or a state block
 *	lands in a neighbouring block of the same pool, where neither a
 *	sanitizer nor valgrind can see it.  With malloc every array is a block
 *	of its own, bounded by red zones.
 *
 *	Memory obtained here must be released here, never with Tcl_Free; the
 *	interpreter never frees anything of ours (the deferred release of a
 *	solver calls our own release procedure).
 */

#ifndef KIVRAN_ALLOC_H
#define KIVRAN_ALLOC_H

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>

#include <tcl.h>

namespace kivran {

/*
 * The interpreter's allocator takes its size as unsigned int before Tcl 9.
 * Requests stay a little below that type's limit so that the allocator's
 * own header arithmetic cannot wrap; the system allocator gets the same
 * limit, so that both builds accept and refuse the same sizes.
 */
#if TCL_MAJOR_VERSION < 9
using AllocSize = unsigned int;
#else
using AllocSize = std::size_t;
#endif
constexpr std::uint64_t kMaxAllocBytes =
	static_cast<std::uint64_t>(std::numeric_limits<AllocSize>::max()) - 4096;

/*
 *----------------------------------------------------------------------
 *
 * AllocBytes --
 *
 *	size bytes, uninitialised.  Does not return on failure (the
 *	interpreter's allocator panics; the system allocator is made to do
 *	the same), so it is meant for small fixed-size records.
 *
 *----------------------------------------------------------------------
 */

inline void *
AllocBytes(std::size_t size)
{
#ifdef KIVRAN_SYSTEM_ALLOC
    void *block = std::malloc(size > 0 ? size : 1);
    if (block == nullptr) {
	Tcl_Panic("unable to alloc %lu bytes", static_cast<unsigned long>(size));
    }
    return block;
#else
    return Tcl_Alloc(static_cast<AllocSize>(size));
#endif
}

/*
 *----------------------------------------------------------------------
 *
 * AttemptBytes --
 *
 *	size bytes, uninitialised, or null when the allocator cannot provide
 *	them.  size must not exceed kMaxAllocBytes.
 *
 *----------------------------------------------------------------------
 */

inline void *
AttemptBytes(std::size_t size)
{
#ifdef KIVRAN_SYSTEM_ALLOC
    return std::malloc(size > 0 ? size : 1);
#else
    return Tcl_AttemptAlloc(static_cast<AllocSize>(size));
#endif
}

/*
 *----------------------------------------------------------------------
 *
 * FreeBytes --
 *
 *	Releases storage of AllocBytes or AttemptBytes; null is ignored.
 *
 *----------------------------------------------------------------------
 */

inline void
FreeBytes(void *block)
{
    if (block == nullptr) {
	return;
    }
#ifdef KIVRAN_SYSTEM_ALLOC
    std::free(block);
#else
    Tcl_Free(static_cast<char *>(block));
#endif
}

/*
 *----------------------------------------------------------------------
 *
 * AttemptZeroedArray --
 *
 *	An array of count elements filled with zeros, or null when its size
 *	exceeds what the allocator accepts or the allocator fails.  A count
 *	of 0 still gets one element, so that every array has an address.
 *
 *----------------------------------------------------------------------
 */

template <typename T>
inline T *
AttemptZeroedArray(std::int64_t count)
{
    std::uint64_t elements = count > 0 ? static_cast<std::uint64_t>(count) : 1;
    if (elements > kMaxAllocBytes / sizeof(T)) {
	return nullptr;
    }
    std::uint64_t bytes = elements * sizeof(T);
    void *block = AttemptBytes(static_cast<std::size_t>(bytes));
    if (block != nullptr) {
	std::memset(block, 0, static_cast<std::size_t>(bytes));
    }
    return static_cast<T *>(block);
}

}   /* namespace kivran */

#endif /* KIVRAN_ALLOC_H */
