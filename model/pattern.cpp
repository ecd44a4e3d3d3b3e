/*
 * pattern.cpp --
 *
 *	The compressed-column pattern of a Jacobian (see pattern.h).
 */

#include <algorithm>
#include <limits>

#include "model/pattern.h"

namespace kivran {
namespace model {

/*
 *----------------------------------------------------------------------
 *
 * Pattern::Assign --
 *
 *	A counting sort by column: count the entries of each column, turn
 *	the counts into offsets, then drop each entry into its column.
 *	Entries given in row-major order (as the model's Jacobian lists
 *	them) arrive with the rows of each column increasing; other orders
 *	are sorted per column afterwards.
 *
 *----------------------------------------------------------------------
 */

void
Pattern::Assign(std::int32_t n, const std::vector<PatternEntry> &entries)
{
    neq = n;
    known = true;
    ml = 0;
    mu = 0;
    colStart.assign(static_cast<std::size_t>(n) + 1, 0);
    for (const PatternEntry &entry : entries) {
	colStart[static_cast<std::size_t>(entry.second) + 1]++;
	ml = std::max(ml, entry.first - entry.second);
	mu = std::max(mu, entry.second - entry.first);
    }
    for (std::size_t c = 0; c < static_cast<std::size_t>(n); c++) {
	colStart[c + 1] += colStart[c];
    }
    rows.assign(entries.size(), 0);
    std::vector<std::int32_t> fill(colStart.begin(), colStart.end() - 1);
    bool ordered = true;
    for (const PatternEntry &entry : entries) {
	std::int32_t &at = fill[static_cast<std::size_t>(entry.second)];
	if (at > colStart[static_cast<std::size_t>(entry.second)]
		&& rows[static_cast<std::size_t>(at) - 1] > entry.first) {
	    ordered = false;
	}
	rows[static_cast<std::size_t>(at++)] = entry.first;
    }
    if (!ordered) {
	for (std::size_t c = 0; c < static_cast<std::size_t>(n); c++) {
	    std::sort(rows.begin() + colStart[c], rows.begin() + colStart[c + 1]);
	}
    }
}

void
Pattern::SetUnknown(std::int32_t n)
{
    neq = n;
    known = false;
    ml = n > 0 ? n - 1 : 0;
    mu = ml;
    colStart.clear();
    rows.clear();
}

bool
Pattern::ListAllEntries()
{
    if (known || !colStart.empty()) {
	return true;
    }
    std::int64_t count = static_cast<std::int64_t>(neq) * neq;
    if (count > std::numeric_limits<std::int32_t>::max()) {
	return false;
    }
    colStart.resize(static_cast<std::size_t>(neq) + 1);
    rows.resize(static_cast<std::size_t>(count));
    for (std::int32_t c = 0; c <= neq; c++) {
	colStart[static_cast<std::size_t>(c)] = c * neq;
    }
    for (std::size_t k = 0; k < rows.size(); k++) {
	rows[k] = static_cast<std::int32_t>(k % static_cast<std::size_t>(neq));
    }
    return true;
}

std::int64_t
Pattern::Nonzeros() const
{
    if (!known) {
	return static_cast<std::int64_t>(neq) * neq;
    }
    return static_cast<std::int64_t>(rows.size());
}

std::int32_t
Pattern::Find(std::int32_t row, std::int32_t col) const
{
    if (colStart.empty()) {
	return -1;
    }
    auto begin = rows.begin() + colStart[static_cast<std::size_t>(col)];
    auto end = rows.begin() + colStart[static_cast<std::size_t>(col) + 1];
    auto found = std::lower_bound(begin, end, row);
    if (found == end || *found != row) {
	return -1;
    }
    return static_cast<std::int32_t>(found - rows.begin());
}

}   /* namespace model */
}   /* namespace kivran */
