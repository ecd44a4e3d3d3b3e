/*
 * unit_codegen.cpp --
 *
 *	Machine code for units (see unit_codegen.h).  This build has no code
 *	generator: every unit is run by the evaluator.
 */

#include "model/unit_codegen.h"

namespace kivran {
namespace model {

GeneratedUnit::~GeneratedUnit() = default;

bool
CodeGeneratorBuilt()
{
    return false;
}

std::unique_ptr<GeneratedUnit>
GenerateUnit(const Unit &, std::size_t)
{
    return nullptr;
}

}   /* namespace model */
}   /* namespace kivran */
