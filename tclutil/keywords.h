/*
 * keywords.h --
 *
 *	Tables of option and subcommand names, each row pairing a name with
 *	its value of an enum, read with Tcl_GetIndexFromObjStruct.  A table
 *	lists the enum's values in order and ends with a null name; the
 *	compiler checks that (static_assert(KeywordsInOrder(table))), so the
 *	name of a value can be looked up by the value and no name is ever
 *	paired with the wrong case of a switch.  Tables are static: the
 *	interpreter caches a table's address in the objects looked up.
 */

#ifndef KIVRAN_TCLUTIL_KEYWORDS_H
#define KIVRAN_TCLUTIL_KEYWORDS_H

#include <cstddef>

#include <tcl.h>

namespace kivran {
namespace tclutil {

template <typename E>
struct Keyword {
    const char *name;		/* first: the lookup reads the rows so */
    E value;
};

/* Row k holds value k, and only the last row has no name. */
template <typename E, std::size_t N>
constexpr bool
KeywordsInOrder(const Keyword<E> (&table)[N])
{
    for (std::size_t k = 0; k + 1 < N; k++) {
	if (table[k].name == nullptr
		|| static_cast<std::size_t>(table[k].value) != k) {
	    return false;
	}
    }
    return table[N - 1].name == nullptr;
}

/*
 * Reads word as a name of the table (or a unique abbreviation of one);
 * `what` names the kind in the message of a failure ("option").
 * TCL_OK with *value set, or TCL_ERROR with Tcl's message listing the
 * names.
 */
template <typename E, std::size_t N>
int
GetKeyword(Tcl_Interp *interp, Tcl_Obj *word, const Keyword<E> (&table)[N],
	const char *what, E *value)
{
    int index = 0;
    if (Tcl_GetIndexFromObjStruct(interp, word, table,
	    static_cast<int>(sizeof(Keyword<E>)), what, 0, &index) != TCL_OK) {
	return TCL_ERROR;
    }
    *value = table[index].value;
    return TCL_OK;
}

/* The name of value in its table. */
template <typename E, std::size_t N>
constexpr const char *
KeywordName(const Keyword<E> (&table)[N], E value)
{
    return table[static_cast<std::size_t>(value)].name;
}

}   /* namespace tclutil */
}   /* namespace kivran */

#endif /* KIVRAN_TCLUTIL_KEYWORDS_H */
