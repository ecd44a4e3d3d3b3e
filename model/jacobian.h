/*
 * jacobian.h --
 *
 *	The symbolic Jacobian of a model: every derivative expression parsed,
 *	differentiated with respect to each state variable it mentions, and
 *	printed as Tcl expression text, in the shape that a solver's Jacobian
 *	takes (a list of neq rows, row j the partial derivatives of the j-th
 *	derivative expression with respect to each state variable in model
 *	order).  Entries for variables an expression does not mention are a
 *	shared "0.0"; the work is proportional to the variables each
 *	expression mentions, not to neq squared.
 */

#ifndef KIVRAN_MODEL_JACOBIAN_H
#define KIVRAN_MODEL_JACOBIAN_H

#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

#include "model/builtins.h"
#include "model/expr.h"
#include "model/pattern.h"
#include "tclutil/tcl_compat.h"

namespace kivran {
namespace model {

/* What stops the differentiation of an expression. */
enum class DiffProblem : std::uint8_t {
    Refused,			/* the parser refused it: see refusal */
    Alias,			/* a variable may be a state variable under
				 * another name */
    NotBuiltIn,			/* a function the derivative calls is not
				 * the built-in here: see function */
    NoText			/* a derivative has no exact text */
};

/*
 * Why a model has no symbolic Jacobian.  The command layer turns it into
 * the message and error code (binding/messages.h).
 */
struct JacobianFailure {
    Tcl_Obj *expression = nullptr;	/* the expression refused (not held) */
    DiffProblem problem = DiffProblem::Refused;
    Refusal refusal = Refusal::None;	/* Refused: the parser's reason */
    const char *function = nullptr;	/* NotBuiltIn: its name */
};

/*
 * A Jacobian kept sparse: the entries that are not structurally zero, in
 * row-major order (rows in model order, columns increasing within a row),
 * each with its expression object (one reference held here).  This is
 * how a solver keeps its Jacobian: an n x n list is made only for
 * ::kivran::jacobian, whose result has that shape.
 */
struct JacobianText {
    std::int32_t row, col;	/* from 0: d(derivative row)/d(state col) */
    Tcl_Obj *expression;	/* one reference */
};

class SparseJacobian {
public:
    SparseJacobian() = default;
    ~SparseJacobian();
    SparseJacobian(const SparseJacobian &) = delete;
    SparseJacobian &operator=(const SparseJacobian &) = delete;

    /* Appends an entry, holding a reference to expression. */
    void Add(std::int32_t row, std::int32_t col, Tcl_Obj *expression);

    std::int32_t neq = 0;
    std::vector<JacobianText> entries;
};

/*
 * Builds the Jacobian of the model whose 2*neq elements (name,
 * expression, ...) are given into *out (empty on entry), as BuildJacobian
 * does; the work and the storage are proportional to the model's size
 * plus the entries.  Returns false with *failure filled in (and *out
 * emptied).
 */
bool BuildSparseJacobian(Tcl_Interp *interp, Tcl_Size neq,
	Tcl_Obj *const *elems, const char *indVarName, SparseJacobian *out,
	JacobianFailure *failure, FuncMask *functions = nullptr);

/* The pattern of a sparse Jacobian's entries. */
void PatternOfEntries(const SparseJacobian &jacobian, Pattern *out);

/*
 * The pattern of a Jacobian given as a list of neq rows of neq
 * expressions: the entries that are not literally zero (a word that reads
 * as the number +0: 0, 0.0, 0e5; "-0.0" counts as an entry, since its
 * sign reaches the matrix).  Unknown when the list does not have that
 * shape (the run reports it).  Reads words only, evaluates nothing.
 */
void PatternOfRows(Tcl_Obj *rows, Tcl_Size neq, Pattern *out);

/*
 * The pattern of the Jacobian of a model (2*neq elements name,
 * expression, ...) from the state variables each derivative expression
 * reads, for a model the differentiator refuses.  The row of an
 * expression that cannot be read completely, may run script (a command
 * substitution or a user's function, either of which may read any
 * variable), or reads a variable that may be a state variable under
 * another name is full; with more than a quarter of the rows full the
 * pattern is unknown.  Runs no script.
 */
void PatternOfReads(Tcl_Interp *interp, Tcl_Size neq, Tcl_Obj *const *elems,
	const char *indVarName, Pattern *out);

/*
 * Builds the Jacobian of the model whose 2*neq elements (name,
 * expression, ...) are given, with indVarName naming the independent
 * variable; function names resolve in the interpreter's current
 * namespace.  Returns a new list object (no reference held) or null with
 * *failure filled in.  Runs no script and leaves the interpreter result
 * as it was.  With functions not null, a Jacobian comes with the mask of
 * the functions its entries rely on (the model's, whose rules gave them,
 * and those the rules introduced): the entries are right only while all
 * of these are the built-ins.
 */
Tcl_Obj *BuildJacobian(Tcl_Interp *interp, Tcl_Size neq,
	Tcl_Obj *const *elems, const char *indVarName,
	JacobianFailure *failure, FuncMask *functions = nullptr);

/*
 * Pieces of the Jacobian's construction that other derivative tables of
 * a model (its sensitivities) share.
 */

/* A variable name without the global namespace's "::" in front. */
std::string WithoutGlobalPrefix(const std::string &name);

/*
 * The names of a model (2*neq elements: name expression ...) and the
 * independent variable, with the state names without a global prefix
 * (for MayAliasState).
 */
void ModelNames(Tcl_Size neq, Tcl_Obj *const *elems, const char *indVarName,
	NameTable *names, std::unordered_set<std::string> *stateSet);

/*
 * True when the expression reads a variable other than a state that may
 * be a state variable under another name ($::x at global level for the
 * state variable x): its derivative would be taken as 0 where it is not.
 * states holds the state names without a global prefix.
 */
bool MayAliasState(const Expr &expr,
	const std::unordered_set<std::string> &states);

/* The refusals of MayAliasState, and of a derivative PrintExpr refuses. */
void RefuseAlias(JacobianFailure *failure);
void RefuseNoText(JacobianFailure *failure);

/* The parser refused an expression for that reason. */
void DescribeRefusal(Refusal refusal, JacobianFailure *failure);

/*
 * The state variables (0-based, ascending) that an expression mentions.
 * seen is a scratch array of one flag per state variable, all false on
 * entry and on return.
 */
void MentionedStates(const Expr &expr, std::vector<char> &seen,
	std::vector<std::int32_t> &states);

/*
 * True when every function in called is the built-in one in the
 * interpreter's current namespace; false with the failure filled in.
 */
bool AllBuiltIn(Tcl_Interp *interp, FuncMask called,
	JacobianFailure *failure);

}   /* namespace model */
}   /* namespace kivran */

#endif /* KIVRAN_MODEL_JACOBIAN_H */
