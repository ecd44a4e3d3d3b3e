/*
 * fuzz_support.h --
 *
 *	Shared by the fuzz harnesses: a reader that turns the fuzzer's bytes
 *	into choices (running out of bytes yields zeros, so every input is a
 *	complete, deterministic script of choices), interpreter set-up, and
 *	the failure report that turns a broken expectation into a crash the
 *	fuzzer records.
 *
 *	Each harness defines LLVMFuzzerTestOneInput.  Built with libFuzzer
 *	(KIVRAN_FUZZ) it is a fuzzer; otherwise replay_main.cpp runs it once
 *	on every file of the seed corpora, which is how ctest uses it.
 */

#ifndef KIVRAN_FUZZ_SUPPORT_H
#define KIVRAN_FUZZ_SUPPORT_H

#include <cstddef>
#include <cstdint>
#include <string>

#include <tcl.h>

#ifndef TCL_SIZE_MAX
typedef int Tcl_Size;
#endif

namespace kivran_fuzz {

/* Consumes the input from the front; past its end every read gives 0. */
class ByteReader {
public:
    ByteReader(const std::uint8_t *data, std::size_t size)
	: data_(data), size_(size)
    {
    }

    bool empty() const { return pos_ >= size_; }

    std::uint8_t byte()
    {
	return pos_ < size_ ? data_[pos_++] : 0;
    }

    /* A choice among n (n >= 1) alternatives. */
    int pick(int n) { return static_cast<int>(byte() % static_cast<unsigned>(n)); }

    /* A 32-bit integer, little-endian. */
    std::int32_t int32()
    {
	std::uint32_t v = 0;
	for (int k = 0; k < 4; k++) {
	    v |= static_cast<std::uint32_t>(byte()) << (8 * k);
	}
	return static_cast<std::int32_t>(v);
    }

    /* A string of up to maxLength raw bytes (any values, NUL included). */
    std::string bytes(int maxLength)
    {
	int length = pick(maxLength + 1);
	std::string s;
	for (int k = 0; k < length; k++) {
	    s.push_back(static_cast<char>(byte()));
	}
	return s;
    }

    template <typename T, std::size_t N>
    const T &from(const T (&table)[N])
    {
	return table[pick(static_cast<int>(N))];
    }

private:
    const std::uint8_t *data_;
    std::size_t size_;
    std::size_t pos_ = 0;
};

/* Calls Tcl_FindExecutable once per process. */
void initTclLibrary();

/*
 * A new interpreter with the package initialised in it.  withLibrary also
 * runs the Tcl library's init script, so that packages such as a symbolic
 * differentiator can be found; without it the package loads without one.
 */
Tcl_Interp *newKivranInterp(bool withLibrary);

/* The names of the solver commands that exist in interp. */
int solverCount(Tcl_Interp *interp);

/* Evaluates a script that must succeed; a failure is a harness bug. */
void mustEval(Tcl_Interp *interp, const char *script);

/* Reports a broken expectation and aborts (a crash for the fuzzer). */
[[noreturn]] void fail(const char *format, ...)
	__attribute__((format(printf, 1, 2)));

}   /* namespace kivran_fuzz */

#endif /* KIVRAN_FUZZ_SUPPORT_H */
