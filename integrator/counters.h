/*
 * counters.h --
 *
 *	The problem counters (NST, NFE, NJE, NGE) are 32-bit and may wrap in
 *	very long runs.  They are advanced, and compared by differences, in
 *	unsigned arithmetic, where wrapping is defined, so that every test on
 *	them behaves across a wrap as before it.
 */

#ifndef KIVRAN_COUNTERS_H
#define KIVRAN_COUNTERS_H

namespace kivran {

/* counter += by, modulo 2^32. */
inline void
bumpCounter(int &counter, int by)
{
    counter = static_cast<int>(static_cast<unsigned int>(counter)
	    + static_cast<unsigned int>(by));
}

/* How far counter has advanced since it read then, modulo 2^32. */
inline unsigned int
countsSince(int counter, int then)
{
    return static_cast<unsigned int>(counter)
	    - static_cast<unsigned int>(then);
}

}   /* namespace kivran */

#endif /* KIVRAN_COUNTERS_H */
