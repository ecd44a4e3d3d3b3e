/*
 * fp_flags.h --
 *
 *	The floating-point status flags by which a unit's evaluation (unit.h)
 *	sees a non-finite value: overflow, division by zero and invalid
 *	operation, which the first infinity or NaN made from finite values
 *	raises.  On x86-64 they are read from and written to the SSE control
 *	register directly (the C library's fenv calls also save the x87
 *	state, several times the cost); elsewhere through <cfenv>.
 */

#ifndef KIVRAN_MODEL_FP_FLAGS_H
#define KIVRAN_MODEL_FP_FLAGS_H

#if defined(__SSE2__)
#include <xmmintrin.h>
#else
#include <cfenv>
#endif

namespace kivran {
namespace model {

/*
 * Clears the flags when made, says whether a non-finite flag was raised
 * since, and gives the caller's flags back when it ends.
 */
class FlagWindow {
public:
#if defined(__SSE2__)
    FlagWindow() : saved_(_mm_getcsr()) { _mm_setcsr(saved_ & ~kAll); }
    ~FlagWindow() { _mm_setcsr(saved_); }
    bool NonFinite() const { return (_mm_getcsr() & kNonFinite) != 0; }
#else
    FlagWindow()
    {
	std::fegetexceptflag(&saved_, FE_ALL_EXCEPT);
	std::feclearexcept(kNonFinite);
    }
    ~FlagWindow() { std::fesetexceptflag(&saved_, FE_ALL_EXCEPT); }
    bool NonFinite() const { return std::fetestexcept(kNonFinite) != 0; }
#endif
    FlagWindow(const FlagWindow &) = delete;
    FlagWindow &operator=(const FlagWindow &) = delete;

private:
#if defined(__SSE2__)
    static constexpr unsigned kAll = 0x3f;	/* the six status flags */
    static constexpr unsigned kNonFinite = 0x01 | 0x04 | 0x08;  /* IE ZE OE */
    unsigned saved_;
#else
    static constexpr int kNonFinite = FE_INVALID | FE_DIVBYZERO
	    | FE_OVERFLOW;
    std::fexcept_t saved_;
#endif
};

/* Raises the invalid flag, as a NaN made from finite values would. */
inline void
RaiseInvalid()
{
#if defined(__SSE2__)
    _mm_setcsr(_mm_getcsr() | 0x01u);
#else
    std::feraiseexcept(FE_INVALID);
#endif
}

}   /* namespace model */
}   /* namespace kivran */

#endif /* KIVRAN_MODEL_FP_FLAGS_H */
