// The registry views, checked against the in-memory registry (with and
// without the 64-bit system it models) and against Wine's registry in the
// prefix the tests run in: a 32-bit prefix has one view, a 64-bit one gives
// this 32-bit process the redirector of 64-bit Windows. One table of places,
// each redirected or shared as "Registry Keys Affected by WOW64" lists it.
#include <gtest/gtest.h>

#include <string>

#include "platform/error_codes.h"
#include "platform/owners.h"
#include "platform/wow64_keys.h"
#include "tests/support/backend.h"

using namespace ql;
using qltest::ViewBackend;

namespace {

struct Place {
    RegKey root;
    const char* path;  // a probe key below a key every Windows has
    bool redirected;   // the two views keep it apart
    // Where Wine's redirector and the documented one differ; the row is
    // then checked against the in-memory registry only.
    const char* wineDiffers;
};

const Place kPlaces[] = {
    {kLocalMachine, "SOFTWARE\\Microsoft\\QlViewProbe", true, nullptr},
    {kLocalMachine, "SOFTWARE\\Policies\\QlViewProbe", false, nullptr},
    {kLocalMachine, "SOFTWARE\\Classes\\QlViewProbe", false, nullptr},
    {kLocalMachine, "SOFTWARE\\Classes\\CLSID\\QlViewProbe", true, nullptr},
    {kLocalMachine, "SYSTEM\\CurrentControlSet\\Control\\QlViewProbe", false, nullptr},
    {kClassesRoot, "CLSID\\QlViewProbe", true, nullptr},
    {kCurrentUser, "Software\\QlViewProbe", false, nullptr},
    {kCurrentUser, "Software\\Classes\\CLSID\\QlViewProbe", true,
     "Wine 8 shares all of HKCU\\Software\\Classes; Windows keeps CLSID apart"},
};

const RegView kViews[] = {RegView::Bits32, RegView::Bits64, RegView::Default};

const char* ViewName(RegView v) {
    return v == RegView::Bits32 ? "32-bit view" : v == RegView::Bits64 ? "64-bit view" : "default view";
}

// The view a call in v reaches; a 32-bit caller's own view is the 32-bit one.
RegView Reached(RegView v) { return v == RegView::Default ? RegView::Bits32 : v; }

void Remove(IRegistry& reg, const Place& p) {
    for (RegView v : {RegView::Bits32, RegView::Bits64}) reg.DeleteKeyPath(InView(p.root, v), p.path);
}

bool Checked(const ViewBackend& b, const Place& p) { return !(p.wineDiffers && b.registry == &qltest::ContractRegistry() && qltest::IsRealBackend()); }

}  // namespace

TEST(RegistryViewContract, AValueWrittenInOneViewIsSeenWhereTheRedirectorSendsEachView) {
    for (const ViewBackend& b : qltest::ViewBackends()) {
        IRegistry& reg = *b.registry;
        for (const Place& p : kPlaces) {
            if (!Checked(b, p)) continue;
            for (RegView writer : {RegView::Bits32, RegView::Bits64}) {
                SCOPED_TRACE(std::string(b.name) + ": " + p.path + " written in the " + ViewName(writer));
                Remove(reg, p);
                {
                    RegKeyHolder made(reg);
                    ASSERT_EQ(kErrorSuccess, made.Create(InView(p.root, writer), p.path, kKeyAllAccess));
                    const std::uint32_t tag = writer == RegView::Bits32 ? 32 : 64;
                    ASSERT_EQ(kErrorSuccess, reg.SetValue(made.Get(), "v", kRegDword, &tag, 4));
                }
                const bool apart = b.twoViews && p.redirected;
                for (RegView reader : kViews) {
                    SCOPED_TRACE(std::string("read in the ") + ViewName(reader));
                    const bool seen = !apart || Reached(reader) == writer;
                    EXPECT_EQ(seen ? kErrorSuccess : kErrorFileNotFound, reg.KeyState(InView(p.root, reader), p.path));
                    ExactValue v;
                    EXPECT_EQ(seen ? kErrorSuccess : kErrorFileNotFound,
                              reg.ReadExact(InView(p.root, reader), p.path, "v", &v));
                    RegKeyHolder narrow(reg);
                    EXPECT_EQ(seen ? kErrorSuccess : kErrorFileNotFound,
                              narrow.Open(InView(p.root, reader), p.path, kKeyRead));
                }
                // A 32-bit-view place is, for the 64-bit view, its Wow6432Node path.
                if (apart && writer == RegView::Bits32) {
                    EXPECT_EQ(kErrorSuccess, reg.KeyState(InView(p.root, RegView::Bits64), Wow64Path32(p.root, p.path)));
                }
                Remove(reg, p);
                for (RegView reader : kViews) {
                    EXPECT_EQ(kErrorFileNotFound, reg.KeyState(InView(p.root, reader), p.path)) << ViewName(reader);
                }
            }
        }
    }
}

TEST(RegistryViewContract, TheWideWritesAndDeletionsKeepToTheirView) {
    for (const ViewBackend& b : qltest::ViewBackends()) {
        SCOPED_TRACE(b.name);
        IRegistry& reg = *b.registry;
        const Place& p = kPlaces[0];
        Remove(reg, p);
        ASSERT_EQ(kErrorSuccess, reg.CreateKeyPath(InView(p.root, RegView::Bits64), p.path));
        ExactValue written{"Stück", kRegSz, {'6', 0, '4', 0, 0, 0}};
        ASSERT_EQ(kErrorSuccess, reg.WriteExact(InView(p.root, RegView::Bits64), p.path, written));
        ExactValue read;
        ASSERT_EQ(kErrorSuccess, reg.ReadExact(InView(p.root, RegView::Bits64), p.path, "Stück", &read));
        EXPECT_EQ(written.data, read.data);
        std::vector<ExactValue> all;
        EXPECT_EQ(b.twoViews ? kErrorFileNotFound : kErrorSuccess,
                  reg.ReadAllExact(InView(p.root, RegView::Bits32), p.path, &all));
        EXPECT_EQ(b.twoViews ? kErrorFileNotFound : kErrorSuccess,
                  reg.DeleteValueExact(InView(p.root, RegView::Bits32), p.path, "Stück"));
        EXPECT_EQ(b.twoViews ? kErrorSuccess : kErrorFileNotFound,
                  reg.DeleteValueExact(InView(p.root, RegView::Bits64), p.path, "Stück"));
        EXPECT_EQ(b.twoViews ? kErrorFileNotFound : kErrorSuccess,
                  reg.DeleteKeyPath(InView(p.root, RegView::Bits32), p.path));
        EXPECT_EQ(b.twoViews ? kErrorSuccess : kErrorFileNotFound,
                  reg.DeleteKeyPath(InView(p.root, RegView::Bits64), p.path));
    }
}

TEST(RegistryViewContract, AHandleStaysInTheViewItsOpenReached) {
    for (const ViewBackend& b : qltest::ViewBackends()) {
        SCOPED_TRACE(b.name);
        IRegistry& reg = *b.registry;
        const Place& p = kPlaces[0];
        Remove(reg, p);
        RegKeyHolder parent(reg);
        ASSERT_EQ(kErrorSuccess, parent.Open(InView(kLocalMachine, RegView::Bits64), "SOFTWARE\\Microsoft", kKeyAllAccess));
        RegKeyHolder made(reg);
        ASSERT_EQ(kErrorSuccess, made.Create(parent.Get(), "QlViewProbe", kKeyAllAccess));
        made.Close();
        EXPECT_EQ(kErrorSuccess, reg.KeyState(InView(p.root, RegView::Bits64), p.path));
        EXPECT_EQ(b.twoViews ? kErrorFileNotFound : kErrorSuccess, reg.KeyState(InView(p.root, RegView::Bits32), p.path));
        EXPECT_EQ(kErrorSuccess, reg.DeleteKey(parent.Get(), "QlViewProbe"));
        EXPECT_EQ(kErrorFileNotFound, reg.KeyState(InView(p.root, RegView::Bits64), p.path));
    }
}
