/*
 * pattern.h --
 *
 *	Where a model's Jacobian may be non-zero, kept in compressed-column
 *	form (the form a sparse factorisation takes) together with the
 *	half-bandwidths (what a band factorisation needs).  Made once, at a
 *	solver's creation, in time proportional to neq plus the entries.
 */

#ifndef KIVRAN_MODEL_PATTERN_H
#define KIVRAN_MODEL_PATTERN_H

#include <cstdint>
#include <utility>
#include <vector>

namespace kivran {
namespace model {

/* One possibly non-zero entry: d(derivative row)/d(state col), from 0. */
using PatternEntry = std::pair<std::int32_t, std::int32_t>;

struct Pattern {
    std::int32_t neq = 0;
    bool known = false;		/* false: any entry may be non-zero */
    std::vector<std::int32_t> colStart;	/* neq + 1 offsets into rows */
    std::vector<std::int32_t> rows;	/* row of each entry, increasing
				 * within each column */
    std::int32_t ml = 0;	/* largest row - col of an entry (>= 0) */
    std::int32_t mu = 0;	/* largest col - row of an entry (>= 0) */

    /*
     * Sets the pattern from the given entries, which need not be ordered
     * but must not repeat.  Known afterwards.
     */
    void Assign(std::int32_t n, const std::vector<PatternEntry> &entries);

    /* Every entry possibly non-zero: the pattern of an unknown Jacobian. */
    void SetUnknown(std::int32_t n);

    /*
     * For an unknown pattern, lists every entry in colStart and rows (a
     * sparse matrix asked for although nothing is known); known stays
     * false.  false when n * n entries do not fit 32-bit positions.
     */
    bool ListAllEntries();

    /* Entries (neq * neq when unknown). */
    std::int64_t Nonzeros() const;

    /* Position of (row, col) in rows, or -1 outside the listed entries. */
    std::int32_t Find(std::int32_t row, std::int32_t col) const;
};

}   /* namespace model */
}   /* namespace kivran */

#endif /* KIVRAN_MODEL_PATTERN_H */
