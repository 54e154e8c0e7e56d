// The program's own versions of the standard library's error reports: each
// misuse must still unwind as an exception (so that the catch-alls at the
// window procedures take it), not end the program, and must reach a handler
// written for std::bad_alloc and one written for std::exception alike.
#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

template <typename F>
bool ThrowsBadAlloc(F f) {
    try {
        f();
    } catch (const std::bad_alloc&) {
        return true;
    } catch (...) {
        return false;
    }
    return false;
}

TEST(LibraryThrows, EveryMisuseUnwindsAsBadAlloc) {
    const std::string s = "abc";
    std::vector<int> v(2);
    EXPECT_TRUE(ThrowsBadAlloc([&] { (void)s.substr(4); }));                     // out of range (fmt)
    EXPECT_TRUE(ThrowsBadAlloc([&] { (void)v.at(2); }));                         // out of range (fmt)
    EXPECT_TRUE(ThrowsBadAlloc([&] { std::string t; t.reserve(t.max_size() + 1); }));  // length
    EXPECT_TRUE(ThrowsBadAlloc([&] { v.reserve(v.max_size() + 1); }));           // length
    EXPECT_TRUE(ThrowsBadAlloc([] { std::function<void()> f; f(); }));           // empty function
    EXPECT_TRUE(ThrowsBadAlloc([] { std::string t(static_cast<const char*>(nullptr)); }));  // logic
}

TEST(LibraryThrows, AStdExceptionHandlerTakesThemToo) {
    bool caught = false;
    try {
        (void)std::string("x").substr(9);
    } catch (const std::exception&) {
        caught = true;
    }
    EXPECT_TRUE(caught);
}

}  // namespace
