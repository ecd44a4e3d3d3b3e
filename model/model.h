/*
 * model.h --
 *
 *	A solver's model compiled once, at creation: for every derivative
 *	expression, root function and Jacobian entry, how it is evaluated
 *	(a constant, a native program, or by Tcl), and the other variables
 *	the expressions read.  Per run, a Binding records what the
 *	interpreter's names mean at that moment: which built-in functions the
 *	caller's namespace resolves to something else, and the values of the
 *	other variables (read once; they can change only by script, after
 *	which the run binds again).
 *
 *	The callbacks (binding/callbacks.cpp) decide per evaluation with
 *	NativeNow and, after a Tcl evaluation, ask HazardNow whether script
 *	may have run.
 */

#ifndef KIVRAN_MODEL_MODEL_H
#define KIVRAN_MODEL_MODEL_H

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "model/program.h"
#include "model/unit.h"

namespace kivran {
namespace model {

class SparseJacobian;

/* How one expression is evaluated. */
enum class Kind : std::uint8_t {
    Constant,			/* always `constant` */
    Native,			/* `program`, when NativeNow allows */
    Tcl				/* always by Tcl */
};

struct CompiledExpr {
    Kind kind = Kind::Tcl;
    Refusal refusal = Refusal::None;	/* why the parser refused it */
    bool scriptHazard = true;	/* Tcl's evaluation may run script */
    bool intVarsOk = false;	/* exact with integer other variables */
    double constant = 0.0;
    FuncMask funcs = 0;		/* built-ins called (known when parsed) */
    Program program;
    std::vector<std::int32_t> varSlots;	/* other variables read */
    std::shared_ptr<const Expr> parsed;	/* Native: the parsed form */
};

/*
 * A Jacobian entry that is not the constant 0.0; row and col from 1.
 * source: its position among a sparse Jacobian's entries, or -1 for a
 * Jacobian list.
 */
struct JacobianEntry {
    int row, col;
    CompiledExpr expr;
    std::int32_t source = -1;
};

/* What an other variable is in one run. */
enum class VarUse : std::uint8_t {
    Number,			/* a plain number: values[slot] */
    Integer,			/* a plain integer: values[slot] */
    TclOnly,			/* missing, not a plain number, or the same
				 * variable as a state variable */
    Traced			/* has script traces: reading it runs them */
};

/* The groups of expressions evaluated together (unit.h). */
enum class UnitKind : std::uint8_t { Derivatives, Roots, Jacobian, Count };
constexpr std::size_t kUnitKinds = static_cast<std::size_t>(UnitKind::Count);

/* How the units are evaluated (the module's evaluation mode). */
struct UnitPolicy {
    bool shared = true;		/* units at all, else one by one */
    Tiering tiering = Tiering::Never;	/* when units become machine code */
};

struct Binding {
    FuncMask foreign = 0;	/* built-ins resolving elsewhere */
    bool unitNow[kUnitKinds] = {};	/* every expression of the unit
				 * is native or constant now */
    std::vector<double> values;	/* per variable slot */
    std::vector<VarUse> use;
};

class CompiledModel {
public:
    CompiledModel() = default;
    ~CompiledModel();
    CompiledModel(const CompiledModel &) = delete;
    CompiledModel &operator=(const CompiledModel &) = delete;

    /*
     * Compiles a solver's lists: model (name expr ...), the independent
     * variable's name, rootFunctions (a list) and jacobian (null, or a
     * list of rows).  A Jacobian that is no list of neq rows of neq
     * entries is not compiled: Tcl evaluates it and reports its shape.
     * Returns null when the model list itself cannot be read.  With
     * sparse given, its entries are the Jacobian and jacobian is not
     * read.
     */
    static CompiledModel *Compile(Tcl_Interp *interp, Tcl_Obj *modelList,
	    Tcl_Obj *indVarName, Tcl_Obj *rootFunctions, Tcl_Obj *jacobian,
	    const SparseJacobian *sparse = nullptr,
	    const UnitPolicy &policy = UnitPolicy());

    int neq = 0;
    std::vector<CompiledExpr> derivs;	/* one per state variable */
    std::vector<CompiledExpr> roots;	/* one per root function */
    bool jacobianCompiled = false;
    std::vector<JacobianEntry> jacobian;	/* row-major order */
    std::vector<Tcl_Obj *> varNames;	/* other variables, one ref each */
    FuncMask funcs = 0;			/* union over all expressions */
    /*
     * The derivatives, the roots or the Jacobian entries (in the order of
     * `jacobian`) as one unit; empty where some expression is evaluated
     * by Tcl, or where units are not used.  The units are made at their
     * first use, the first run, not at creation.
     */
    const Unit &UnitOf(UnitKind kind) const
    {
	EnsureUnits();
	return units_[static_cast<std::size_t>(kind)];
    }
    /* Doubles of scratch space the largest unit needs. */
    std::size_t FrameSize() const;

    /*
     * Records in *binding what the names mean now, in the interpreter's
     * current namespace and variable scope.  stateValues are the value
     * objects the state and independent variables hold (a variable whose
     * value is one of them is taken for the same variable).  The
     * interpreter's result and error information are left as they were.
     */
    void Bind(Tcl_Interp *interp, std::vector<Tcl_Obj *> stateValues,
	    Binding *binding) const;

    /* Whether e can be evaluated natively under binding. */
    static bool NativeNow(const CompiledExpr &e, const Binding &binding);

    /* Whether evaluating e by Tcl under binding may run script. */
    static bool HazardNow(const CompiledExpr &e, const Binding &binding);

private:
    std::unordered_map<std::string, std::int32_t> varSlotOf_;	/* name ->
				 * its index in varNames */

    void CompileOne(Tcl_Interp *interp, Tcl_Obj *expr, const NameTable &names,
	    CompiledExpr *out);
    void CompileJacobian(Tcl_Interp *interp, Tcl_Obj *jacobian,
	    const NameTable &names);
    void EnsureUnits() const;
    void BindVariables(Tcl_Interp *interp, std::vector<Tcl_Obj *> stateValues,
	    Binding *binding) const;
    void UnitsNow(Binding *binding) const;

    UnitPolicy policy_;
    mutable bool unitsBuilt_ = false;
    mutable Unit units_[kUnitKinds];
    void CompileSparse(Tcl_Interp *interp, const SparseJacobian &sparse,
	    const NameTable &names);
};

/*
 * Whether the variable named by name (or, for an element name(index), its
 * array) has script-level traces, as `trace info variable` tells in the
 * current scope.  The caller saves the interpreter's result.
 */
bool VariableTraced(Tcl_Interp *interp, Tcl_Obj *name);

}   /* namespace model */
}   /* namespace kivran */

#endif /* KIVRAN_MODEL_MODEL_H */
