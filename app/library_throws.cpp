// The standard library reports a misuse (a length beyond max_size, an index
// out of range, an empty std::function called) by calling one of the
// functions below. Its own versions throw std::logic_error and friends, whose
// message strings are copy-on-write strings: linking them in brings along a
// second std::string implementation and its instantiations, about 45 KB of a
// program that never reads such a message. The replacements throw
// std::bad_alloc in place of every exception that carries a message. Nothing
// in the program tells them apart: the only handlers are the catch-alls at
// the window procedures, which must see some exception so that nothing
// unwinds through the system's code.
//
// The set is the whole of the library's own file of these functions, so that
// the linker never needs that file: if it did, every name here would be
// defined twice and the link would fail, rather than quietly take the larger
// versions.
#include <exception>
#include <functional>
#include <new>
#include <typeinfo>

namespace std {

[[noreturn]] void __throw_bad_alloc() { throw bad_alloc(); }
[[noreturn]] void __throw_bad_array_new_length() { throw bad_array_new_length(); }
[[noreturn]] void __throw_bad_cast() { throw bad_cast(); }
[[noreturn]] void __throw_bad_typeid() { throw bad_typeid(); }
[[noreturn]] void __throw_bad_exception() { throw bad_exception(); }
[[noreturn]] void __throw_bad_function_call() { throw bad_alloc(); }
[[noreturn]] void __throw_logic_error(const char*) { throw bad_alloc(); }
[[noreturn]] void __throw_domain_error(const char*) { throw bad_alloc(); }
[[noreturn]] void __throw_invalid_argument(const char*) { throw bad_alloc(); }
[[noreturn]] void __throw_length_error(const char*) { throw bad_alloc(); }
[[noreturn]] void __throw_out_of_range(const char*) { throw bad_alloc(); }
[[noreturn]] void __throw_out_of_range_fmt(const char*, ...) { throw bad_alloc(); }
[[noreturn]] void __throw_runtime_error(const char*) { throw bad_alloc(); }
[[noreturn]] void __throw_range_error(const char*) { throw bad_alloc(); }
[[noreturn]] void __throw_overflow_error(const char*) { throw bad_alloc(); }
[[noreturn]] void __throw_underflow_error(const char*) { throw bad_alloc(); }

}  // namespace std
