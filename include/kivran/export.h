/*
 * export.h --
 *
 *	The mark of the names the Kivran library exports.  Building the
 *	library (KIVRAN_BUILDING_LIBRARY defined), it exports them; a program
 *	including the headers imports them.  On ELF platforms both are
 *	default visibility: the library is built with every other name
 *	hidden.
 */

#ifndef KIVRAN_EXPORT_H
#define KIVRAN_EXPORT_H

#if defined(_WIN32)
#  if defined(KIVRAN_BUILDING_LIBRARY)
#    define KIVRAN_EXPORT __declspec(dllexport)
#  else
#    define KIVRAN_EXPORT __declspec(dllimport)
#  endif
#else
#  define KIVRAN_EXPORT __attribute__((visibility("default")))
#endif

#endif /* KIVRAN_EXPORT_H */
