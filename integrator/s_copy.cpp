/*
 * s_copy.cpp --
 *
 *	Filling of a fixed-width, blank-padded character field from a
 *	character sequence of given length.  Neither side is terminated by a
 *	NUL: the lengths say everything.  This is how every message line is
 *	put into the field that the recorder then trims and appends.
 */

#include <functional>

#include "kivran/odesolv.h"

namespace {

/*
 * Copies n characters from src to dest (nothing when n <= 0).  When the
 * destination starts inside the source, after its first character, a
 * forward copy would overwrite characters before reading them, so the copy
 * then runs from the last character down; every other placement (disjoint,
 * identical, or destination lower) is safe forwards.  std::less gives a
 * total order even for pointers into unrelated buffers.
 */

void
copyChars(char *dest, const char *src, int n)
{
    if (n <= 0) {
	return;
    }
    const std::less<const char *> before;
    if (before(src, dest) && before(dest, src + n)) {
	for (int i = n - 1; i >= 0; --i) {
	    dest[i] = src[i];
	}
	return;
    }
    for (int i = 0; i < n; ++i) {
	dest[i] = src[i];
    }
}

}   /* namespace */

/*
 *----------------------------------------------------------------------
 *
 * OdesolvS_copy --
 *
 *	DEST (DESTLEN characters) receives the first min(DESTLEN, SRCLEN)
 *	characters of SRC, and blanks in the rest of the field when SRC is
 *	shorter.  Overlapping buffers give the same result as a copy through
 *	a temporary.  No NUL is written; lengths of 0 or less copy nothing.
 *
 *----------------------------------------------------------------------
 */

void
OdesolvS_copy(char *DEST, const char *SRC, int DESTLEN, int SRCLEN)
{
    if (DESTLEN <= SRCLEN) {
	copyChars(DEST, SRC, DESTLEN);
	return;
    }
    copyChars(DEST, SRC, SRCLEN);
    for (int i = (SRCLEN > 0 ? SRCLEN : 0); i < DESTLEN; ++i) {
	DEST[i] = ' ';
    }
}
