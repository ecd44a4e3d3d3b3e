/*
 * model.cpp --
 *
 *	Compilation of a solver's expressions and the per-run binding of
 *	names (see model.h).
 */

#include <algorithm>
#include <cmath>
#include <cstring>

#include "tclutil/interp_state.h"
#include "tclutil/obj_ref.h"
#include "model/jacobian.h"
#include "model/model.h"

namespace kivran {
namespace model {
namespace {

/*
 * The slot of an other variable in the model's table, added when new;
 * slots maps each name to its slot, so that a large model finds its names
 * by hashing.
 */
std::int32_t
VarSlot(std::vector<Tcl_Obj *> &names,
	std::unordered_map<std::string, std::int32_t> &slots,
	const std::string &name)
{
    auto found = slots.find(name);
    if (found != slots.end()) {
	return found->second;
    }
    Tcl_Obj *obj = Tcl_NewStringObj(name.c_str(),
	    static_cast<Tcl_Size>(name.size()));
    Tcl_IncrRefCount(obj);
    names.push_back(obj);
    std::int32_t slot = static_cast<std::int32_t>(names.size() - 1);
    slots.emplace(name, slot);
    return slot;
}

/* "trace info variable name": true if it lists any trace. */
bool
TracesListed(Tcl_Interp *interp, Tcl_Obj *name)
{
    int code = CallCoreCommand(interp, CoreCommand::Trace,
	    {Tcl_NewStringObj("info", -1), Tcl_NewStringObj("variable", -1),
	    name});
    if (code != TCL_OK) {
	return true;		/* cannot tell: assume traced */
    }
    Tcl_Size length = 0;
    Tcl_GetStringFromObj(Tcl_GetObjResult(interp), &length);
    return length > 0;
}

}   /* namespace */

bool
VariableTraced(Tcl_Interp *interp, Tcl_Obj *name)
{
    if (TracesListed(interp, name)) {
	return true;
    }
    Tcl_Size length = 0;
    const char *text = Tcl_GetStringFromObj(name, &length);
    const char *open = static_cast<const char *>(
	    std::memchr(text, '(', static_cast<std::size_t>(length)));
    if (open == nullptr || length == 0 || text[length - 1] != ')') {
	return false;
    }
    tclutil::ObjRef array(Tcl_NewStringObj(text,
	    static_cast<Tcl_Size>(open - text)));
    return TracesListed(interp, array.get());
}

CompiledModel::~CompiledModel()
{
    for (Tcl_Obj *name : varNames) {
	Tcl_DecrRefCount(name);
    }
}

/*
 *----------------------------------------------------------------------
 *
 * CompileOne --
 *
 *	Parses one expression and records how it is to be evaluated.  The
 *	functions and variables of a refused expression are recorded too
 *	when its whole text was read, so that its Tcl evaluation counts as
 *	free of script unless one of them is not what it seems.
 *
 *----------------------------------------------------------------------
 */

void
CompiledModel::CompileOne(Tcl_Interp *interp, Tcl_Obj *exprObj,
	const NameTable &names, CompiledExpr *out)
{
    Expr e;
    ParseResult parsed = ParseExpression(interp, exprObj, names, &e);
    out->scriptHazard = parsed.scriptHazard || !parsed.complete;
    out->refusal = parsed.refusal;
    out->intVarsOk = parsed.intVarsOk;
    if (parsed.complete) {
	out->funcs = CalledFunctions(e);
	std::vector<std::int32_t> slots;
	for (const std::string &name : e.vars) {
	    slots.push_back(VarSlot(varNames, varSlotOf_, name));
	}
	out->varSlots = slots;
	funcs |= out->funcs;
	if (parsed.refusal == Refusal::None && parsed.constant) {
	    out->kind = Kind::Constant;
	    out->constant = e.At(e.root).value;
	} else if (parsed.refusal == Refusal::None
		&& CompileProgram(e, slots, &out->program)) {
	    out->kind = Kind::Native;
	    out->parsed = std::make_shared<const Expr>(std::move(e));
	}
    }
}

/*
 *----------------------------------------------------------------------
 *
 * CompileJacobian --
 *
 *	Compiles a Jacobian of neq rows of neq entries, keeping the entries
 *	other than the constant 0.0 in row-major order: a Jacobian formation
 *	fills the matrix with zeros and writes only those.
 *
 *----------------------------------------------------------------------
 */

void
CompiledModel::CompileJacobian(Tcl_Interp *interp, Tcl_Obj *jacobianList,
	const NameTable &names)
{
    Tcl_Size rowCount = 0;
    Tcl_Obj **rows = nullptr;
    if (Tcl_ListObjGetElements(nullptr, jacobianList, &rowCount, &rows)
	    != TCL_OK || rowCount != neq) {
	return;
    }
    /* Rows are held: parsing can run no script, but keep them anyway. */
    std::vector<Tcl_Obj *> held(rows, rows + rowCount);
    for (Tcl_Obj *row : held) {
	Tcl_IncrRefCount(row);
    }
    bool ok = true;
    for (int j = 1; j <= neq && ok; j++) {
	Tcl_Size count = 0;
	Tcl_Obj **elems = nullptr;
	if (Tcl_ListObjGetElements(nullptr, held[Pos(j - 1)], &count, &elems)
		!= TCL_OK || count != neq) {
	    ok = false;
	    break;
	}
	for (int i = 1; i <= neq; i++) {
	    CompiledExpr entry;
	    CompileOne(interp, elems[i - 1], names, &entry);
	    if (entry.kind == Kind::Constant && entry.constant == 0.0
		    && !std::signbit(entry.constant)) {
		continue;
	    }
	    jacobian.push_back(JacobianEntry{j, i, std::move(entry), -1});
	}
    }
    for (Tcl_Obj *row : held) {
	Tcl_DecrRefCount(row);
    }
    jacobianCompiled = ok;
    if (!ok) {
	jacobian.clear();
    }
}

/*
 *----------------------------------------------------------------------
 *
 * CompileSparse --
 *
 *	Compiles the entries of a sparse Jacobian (already in row-major
 *	order), keeping those other than the constant 0.0, as
 *	CompileJacobian does.
 *
 *----------------------------------------------------------------------
 */

void
CompiledModel::CompileSparse(Tcl_Interp *interp, const SparseJacobian &sparse,
	const NameTable &names)
{
    jacobian.reserve(sparse.entries.size());
    std::int32_t source = 0;
    for (const JacobianText &text : sparse.entries) {
	std::int32_t position = source++;
	CompiledExpr entry;
	CompileOne(interp, text.expression, names, &entry);
	if (entry.kind == Kind::Constant && entry.constant == 0.0
		&& !std::signbit(entry.constant)) {
	    continue;
	}
	jacobian.push_back(JacobianEntry{text.row + 1, text.col + 1,
		std::move(entry), position});
    }
    jacobianCompiled = true;
}

CompiledModel *
CompiledModel::Compile(Tcl_Interp *interp, Tcl_Obj *modelList,
	Tcl_Obj *indVarName, Tcl_Obj *rootFunctions, Tcl_Obj *jacobianList,
	const SparseJacobian *sparse, const UnitPolicy &policy)
{
    Tcl_Size count = 0;
    Tcl_Obj **elems = nullptr;
    if (Tcl_ListObjGetElements(nullptr, modelList, &count, &elems) != TCL_OK
	    || count % 2 != 0) {
	return nullptr;
    }
    std::vector<Tcl_Obj *> words(elems, elems + count);
    for (Tcl_Obj *word : words) {
	Tcl_IncrRefCount(word);
    }

    CompiledModel *model = new CompiledModel;
    model->neq = static_cast<int>(count / 2);
    NameTable names;
    for (int i = 0; i < model->neq; i++) {
	names.stateNames.emplace_back(Tcl_GetString(words[Pos(2 * i)]));
    }
    names.indVarName = Tcl_GetString(indVarName);

    model->derivs.resize(static_cast<std::size_t>(model->neq));
    for (int i = 0; i < model->neq; i++) {
	model->CompileOne(interp, words[Pos(2 * i + 1)], names,
		&model->derivs[static_cast<std::size_t>(i)]);
    }
    for (Tcl_Obj *word : words) {
	Tcl_DecrRefCount(word);
    }

    Tcl_Size ng = 0;
    Tcl_Obj **rootElems = nullptr;
    if (Tcl_ListObjGetElements(nullptr, rootFunctions, &ng, &rootElems)
	    == TCL_OK) {
	std::vector<Tcl_Obj *> rootWords(rootElems, rootElems + ng);
	model->roots.resize(static_cast<std::size_t>(ng));
	for (Tcl_Size k = 0; k < ng; k++) {
	    Tcl_IncrRefCount(rootWords[static_cast<std::size_t>(k)]);
	    model->CompileOne(interp, rootWords[static_cast<std::size_t>(k)],
		    names, &model->roots[static_cast<std::size_t>(k)]);
	    Tcl_DecrRefCount(rootWords[static_cast<std::size_t>(k)]);
	}
    }
    if (sparse != nullptr) {
	model->CompileSparse(interp, *sparse, names);
    } else if (jacobianList != nullptr) {
	model->CompileJacobian(interp, jacobianList, names);
    }
    model->policy_ = policy;
    return model;
}

/*
 *----------------------------------------------------------------------
 *
 * Bind --
 *
 *	Resolves the built-ins the model calls in the current namespace and
 *	reads every other variable once: a plain number is used natively, a
 *	traced variable, a missing one, anything else, and a variable that
 *	holds the very object of a state variable (an alias made by upvar or
 *	global under another name) are left to Tcl.
 *
 *----------------------------------------------------------------------
 */

void
CompiledModel::Bind(Tcl_Interp *interp, std::vector<Tcl_Obj *> stateValues,
	Binding *binding) const
{
    binding->foreign = ForeignFunctions(interp, funcs);
    binding->values.assign(varNames.size(), 0.0);
    binding->use.assign(varNames.size(), VarUse::TclOnly);
    BindVariables(interp, std::move(stateValues), binding);
    UnitsNow(binding);
}

/* Whether every expression of each unit is native or constant now. */
void
CompiledModel::UnitsNow(Binding *binding) const
{
    auto allNow = [binding](const CompiledExpr &e) {
	return e.kind == Kind::Constant || NativeNow(e, *binding);
    };
    for (std::size_t k = 0; k < kUnitKinds; k++) {
	binding->unitNow[k] = !UnitOf(static_cast<UnitKind>(k)).Empty();
    }
    bool &d = binding->unitNow[static_cast<std::size_t>(UnitKind::Derivatives)];
    for (const CompiledExpr &e : derivs) {
	d = d && allNow(e);
    }
    bool &r = binding->unitNow[static_cast<std::size_t>(UnitKind::Roots)];
    for (const CompiledExpr &e : roots) {
	r = r && allNow(e);
    }
    bool &j = binding->unitNow[static_cast<std::size_t>(UnitKind::Jacobian)];
    for (const JacobianEntry &entry : jacobian) {
	j = j && allNow(entry.expr);
    }
}

/* The other variables' values and uses (see Bind). */
void
CompiledModel::BindVariables(Tcl_Interp *interp,
	std::vector<Tcl_Obj *> stateValues, Binding *binding) const
{
    if (varNames.empty()) {
	return;
    }
    std::sort(stateValues.begin(), stateValues.end());
    tclutil::SavedInterpState saved(interp);
    for (std::size_t k = 0; k < varNames.size(); k++) {
	if (VariableTraced(interp, varNames[k])) {
	    binding->use[k] = VarUse::Traced;
	    continue;
	}
	Tcl_Obj *value = Tcl_ObjGetVar2(interp, varNames[k], nullptr, 0);
	if (value == nullptr || std::binary_search(stateValues.begin(),
		stateValues.end(), value)) {
	    continue;
	}
	ValueType type;
	std::int64_t integer = 0;
	if (PlainNumber(value, &type, &binding->values[k], &integer)) {
	    binding->use[k] = type == ValueType::Int ? VarUse::Integer
		    : VarUse::Number;
	}
    }
}

/*
 *----------------------------------------------------------------------
 *
 * EnsureUnits --
 *
 *	Makes, once, the unit of each group whose expressions are all
 *	native or constant: a group with an expression that Tcl evaluates
 *	keeps the one-by-one evaluation, which orders the Tcl evaluations
 *	among the others.
 *
 *----------------------------------------------------------------------
 */

namespace {

/* The unit's source of a compiled expression, or false if Tcl's. */
bool
SourceOf(const CompiledExpr &e, std::vector<UnitSource> *sources)
{
    if (e.kind == Kind::Tcl) {
	return false;
    }
    sources->push_back(UnitSource{e.parsed.get(), &e.varSlots, e.constant});
    return true;
}

}   /* namespace */

void
CompiledModel::EnsureUnits() const
{
    if (unitsBuilt_) {
	return;
    }
    unitsBuilt_ = true;
    if (!policy_.shared) {
	return;
    }
    std::vector<const CompiledExpr *> groups[kUnitKinds];
    for (const CompiledExpr &e : derivs) {
	groups[static_cast<std::size_t>(UnitKind::Derivatives)].push_back(&e);
    }
    for (const CompiledExpr &e : roots) {
	groups[static_cast<std::size_t>(UnitKind::Roots)].push_back(&e);
    }
    if (jacobianCompiled) {
	for (const JacobianEntry &entry : jacobian) {
	    groups[static_cast<std::size_t>(UnitKind::Jacobian)].push_back(
		    &entry.expr);
	}
    }
    for (std::size_t k = 0; k < kUnitKinds; k++) {
	std::vector<UnitSource> sources;
	bool all = !groups[k].empty();
	for (const CompiledExpr *e : groups[k]) {
	    all = all && SourceOf(*e, &sources);
	}
	if (all && units_[k].Build(sources)) {
	    units_[k].SetTiering(policy_.tiering);
	}
    }
}

std::size_t
CompiledModel::FrameSize() const
{
    EnsureUnits();
    std::size_t size = 0;
    for (const Unit &unit : units_) {
	size = std::max(size, unit.FrameSize());
    }
    return size;
}

bool
CompiledModel::NativeNow(const CompiledExpr &e, const Binding &binding)
{
    if (e.kind != Kind::Native || (e.funcs & binding.foreign) != 0) {
	return false;
    }
    for (std::int32_t slot : e.varSlots) {
	VarUse use = binding.use[static_cast<std::size_t>(slot)];
	if (use != VarUse::Number && !(use == VarUse::Integer && e.intVarsOk)) {
	    return false;
	}
    }
    return true;
}

bool
CompiledModel::HazardNow(const CompiledExpr &e, const Binding &binding)
{
    if (e.scriptHazard || (e.funcs & binding.foreign) != 0) {
	return true;
    }
    for (std::int32_t slot : e.varSlots) {
	if (binding.use[static_cast<std::size_t>(slot)] == VarUse::Traced) {
	    return true;
	}
    }
    return false;
}

}   /* namespace model */
}   /* namespace kivran */
