// The registry views, checked against the in-memory registry (with and
// without the 64-bit system it models) and against Wine's registry in the
// prefix the tests run in: a 32-bit prefix has one view, a 64-bit one gives
// this 32-bit process the redirector of 64-bit Windows. One table of places,
// each redirected or shared as "Registry Keys Affected by WOW64" lists it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/error_codes.h"
#include "platform/owners.h"
#include "base/wow64_keys.h"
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
    {kLocalMachine, "SOFTWARE\\QlViewProbe", true, nullptr},
    {kLocalMachine, "SOFTWARE\\Microsoft\\QlViewProbe", true, nullptr},
    // Where the tweaks' own keys sit: error reporting, Internet Explorer's
    // extensions, Explorer, the Windows folder's value.
    {kLocalMachine, "SOFTWARE\\Microsoft\\Internet Explorer\\QlViewProbe", true, nullptr},
    {kLocalMachine, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\QlViewProbe", true, nullptr},
    {kLocalMachine, "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\QlViewProbe", true, nullptr},
    // Shared keys below redirected ones, and a name that only begins like one.
    {kLocalMachine, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Policies\\QlViewProbe", false, nullptr},
    {kLocalMachine, "software\\microsoft\\windows\\currentversion\\policies\\QlViewProbe", false, nullptr},
    {kLocalMachine, "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\ProfileList\\QlViewProbe", false, nullptr},
    {kLocalMachine, "SOFTWARE\\Microsoft\\OLE\\QlViewProbe", false, nullptr},
    {kLocalMachine, "SOFTWARE\\Microsoft\\OLEQlViewProbe", true, nullptr},
    {kLocalMachine, "SOFTWARE\\Clients\\QlViewProbe", false,
     "Wine 8 keeps HKLM\\SOFTWARE\\Clients apart and shares SOFTWARE\\Microsoft\\Clients instead"},
    {kLocalMachine, "SOFTWARE\\Policies\\QlViewProbe", false, nullptr},
    {kLocalMachine, "SOFTWARE\\Classes\\QlViewProbe", false, nullptr},
    {kLocalMachine, "SOFTWARE\\Classes\\AppID\\QlViewProbe", false, nullptr},
    {kLocalMachine, "SOFTWARE\\Classes\\CLSID\\QlViewProbe", true, nullptr},
    {kLocalMachine, "SOFTWARE\\Classes\\Interface\\QlViewProbe", true, nullptr},
    {kLocalMachine, "SYSTEM\\CurrentControlSet\\Control\\QlViewProbe", false, nullptr},
    {kClassesRoot, "CLSID\\QlViewProbe", true, nullptr},
    {kClassesRoot, "Interface\\QlViewProbe", true, nullptr},
    {kClassesRoot, "AppID\\QlViewProbe", false, nullptr},
    {kClassesRoot, "QlViewProbe", false, nullptr},
    {kCurrentUser, "Software\\QlViewProbe", false, nullptr},
    {kCurrentUser, "Software\\Classes\\CLSID\\QlViewProbe", true,
     "Wine 8 shares all of HKCU\\Software\\Classes; Windows keeps CLSID apart"},
    {kUsers, ".DEFAULT\\Software\\Policies\\QlViewProbe", false, nullptr},
    {kUsers, ".DEFAULT\\Software\\Classes\\CLSID\\QlViewProbe", true,
     "Wine 8 shares all of a user's Software\\Classes; Windows keeps CLSID apart"},
};

const RegView kViews[] = {RegView::Bits32, RegView::Bits64, RegView::Default};

const char* ViewName(RegView v) {
    return v == RegView::Bits32 ? "32-bit view" : v == RegView::Bits64 ? "64-bit view" : "default view";
}

// The view a call in v reaches; a 32-bit caller's own view is the 32-bit one.
RegView Reached(RegView v) { return v == RegView::Default ? RegView::Bits32 : v; }

// The keys above a probe that a row's writes may have to make, in each
// view, noted before the row so that it takes away only what it made (a
// fresh prefix lacks .DEFAULT\\Software\\Policies, say, and the tweaks'
// tests must not find one left behind).
class Made {
public:
    Made(IRegistry& reg, RegKey root, const std::string& path) : m_reg(reg), m_root(root) {
        for (std::size_t cut = path.find('\\'); cut != std::string::npos; cut = path.find('\\', cut + 1)) {
            for (RegView v : {RegView::Bits32, RegView::Bits64}) {
                if (reg.KeyState(InView(root, v), path.substr(0, cut)) == kErrorFileNotFound) {
                    m_absent.push_back({v, path.substr(0, cut)});
                }
            }
        }
    }
    ~Made() {
        for (auto it = m_absent.rbegin(); it != m_absent.rend(); ++it) m_reg.DeleteKeyPath(InView(m_root, it->first), it->second);
    }

private:
    IRegistry& m_reg;
    RegKey m_root;
    std::vector<std::pair<RegView, std::string>> m_absent;
};

void Remove(IRegistry& reg, RegKey root, const std::string& path) {
    for (RegView v : {RegView::Bits32, RegView::Bits64}) reg.DeleteKeyPath(InView(root, v), path);
}
void Remove(IRegistry& reg, const Place& p) { Remove(reg, p.root, p.path); }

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
                const Made made(reg, p.root, p.path);
                {
                    RegKeyHolder probe(reg);
                    ASSERT_EQ(kErrorSuccess, probe.Create(InView(p.root, writer), p.path, kKeyAllAccess));
                    const std::uint32_t tag = writer == RegView::Bits32 ? 32 : 64;
                    ASSERT_EQ(kErrorSuccess, reg.SetValue(probe.Get(), "v", kRegDword, &tag, 4));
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

// A call below a handle reaches the view the handle's open asked for, by
// the whole path it names: the redirector itself does not remember the view
// of a handle (a call below one without the flag goes to the 32-bit view),
// so the seam passes it on.
struct HandleCase {
    RegKey root;
    const char* opened;  // opened in the view below
    RegView view;
    const char* below;   // created, then deleted, below the handle
    bool redirected;     // opened + below is a redirected place
};

const HandleCase kHandleCases[] = {
    {kLocalMachine, "SOFTWARE\\Microsoft", RegView::Bits64, "QlViewProbe", true},
    {kLocalMachine, "SOFTWARE\\Microsoft", RegView::Default, "QlViewProbe", true},
    {kLocalMachine, "SOFTWARE", RegView::Bits64, "Microsoft\\QlViewProbe", true},
    {kLocalMachine, "SOFTWARE", RegView::Bits32, "Microsoft\\QlViewProbe", true},
    {kLocalMachine, "SOFTWARE", RegView::Default, "QlViewProbe", true},
    // A shared key whose subkey is redirected.
    {kLocalMachine, "SOFTWARE\\Classes", RegView::Default, "CLSID\\QlViewProbe", true},
    {kLocalMachine, "SOFTWARE\\Classes", RegView::Bits64, "CLSID\\QlViewProbe", true},
    {kLocalMachine, "SOFTWARE\\Classes", RegView::Bits64, "QlViewProbe", false},
    {kLocalMachine, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion", RegView::Bits64, "Policies\\QlViewProbe", false},
};

TEST(RegistryViewContract, ACallBelowAHandleStaysInTheViewItsOpenAskedFor) {
    for (const ViewBackend& b : qltest::ViewBackends()) {
        IRegistry& reg = *b.registry;
        for (const HandleCase& c : kHandleCases) {
            const std::string path = std::string(c.opened) + "\\" + c.below;
            SCOPED_TRACE(std::string(b.name) + ": " + c.below + " below " + c.opened + " opened in the " +
                         ViewName(c.view));
            const RegView reached = Reached(c.view);
            const RegView other = reached == RegView::Bits64 ? RegView::Bits32 : RegView::Bits64;
            const bool apart = b.twoViews && c.redirected;
            Remove(reg, c.root, path);
            const Made made(reg, c.root, path);
            RegKeyHolder parent(reg);
            ASSERT_EQ(kErrorSuccess, parent.Open(InView(c.root, c.view), c.opened, kKeyAllAccess));
            {
                RegKeyHolder probe(reg);
                ASSERT_EQ(kErrorSuccess, probe.Create(parent.Get(), c.below, kKeyAllAccess));
            }
            EXPECT_EQ(kErrorSuccess, reg.KeyState(InView(c.root, reached), path));
            EXPECT_EQ(apart ? kErrorFileNotFound : kErrorSuccess, reg.KeyState(InView(c.root, other), path));
            // Opened again below the handle, and deleted there: the other
            // view's copy stays.
            ASSERT_EQ(kErrorSuccess, reg.CreateKeyPath(InView(c.root, other), path));
            RegKeyHolder again(reg);
            EXPECT_EQ(kErrorSuccess, again.Open(parent.Get(), c.below, kKeyRead));
            again.Close();
            EXPECT_EQ(kErrorSuccess, reg.DeleteKey(parent.Get(), c.below));
            EXPECT_EQ(kErrorFileNotFound, reg.KeyState(InView(c.root, reached), path));
            EXPECT_EQ(apart ? kErrorSuccess : kErrorFileNotFound, reg.KeyState(InView(c.root, other), path));
            parent.Close();
            Remove(reg, c.root, path);
        }
    }
}

// The engine marks a root with a view only where the seam says there are
// two: that answer must be what the views do, keep a redirected key apart
// (a 64-bit prefix, the in-memory 64-bit system) or not (a 32-bit prefix,
// the plain in-memory store).
TEST(RegistryViewContract, TheSeamSaysTwoViewsExactlyWhereTheyKeepARedirectedKeyApart) {
    for (const ViewBackend& b : qltest::ViewBackends()) {
        SCOPED_TRACE(b.name);
        IRegistry& reg = *b.registry;
        const Place& p = kPlaces[0];
        Remove(reg, p);
        ASSERT_EQ(kErrorSuccess, reg.CreateKeyPath(InView(p.root, RegView::Bits64), p.path));
        const bool apart = reg.KeyState(InView(p.root, RegView::Bits32), p.path) == kErrorFileNotFound;
        EXPECT_EQ(apart, reg.TwoViews());
        EXPECT_EQ(b.twoViews, reg.TwoViews());
        Remove(reg, p);
    }
}

// Where the seam keeps the view of every handle it hands out, a call whose
// handle it could not keep fails, and it fails before it does anything: a
// key it would have made is not there afterwards, one it would have opened
// is as it was, and no handle is handed out. The table fills only where
// there are views to keep (the real registry of a 64-bit system); a backend
// that hands out handles without bound has nothing to fill.
TEST(RegistryViewContract, ACallThatCannotKeepItsHandlesViewDoesNothing) {
    constexpr long kNoRoom = 8;  // ERROR_NOT_ENOUGH_MEMORY
    const RegKey software = InView(kLocalMachine, RegView::Bits64);
    for (const ViewBackend& b : qltest::ViewBackends()) {
        SCOPED_TRACE(b.name);
        IRegistry& reg = *b.registry;
        Remove(reg, kLocalMachine, "SOFTWARE\\QlViewFull");
        Remove(reg, kLocalMachine, "SOFTWARE\\QlViewThere");
        ASSERT_EQ(kErrorSuccess, reg.CreateKeyPath(software, "SOFTWARE\\QlViewThere"));
        const ExactValue mark{"mark", kRegDword, {1, 0, 0, 0}};
        ASSERT_EQ(kErrorSuccess, reg.WriteExact(software, "SOFTWARE\\QlViewThere", mark));
        std::vector<RegKeyHolder> held;
        long filled = kErrorSuccess;
        while (filled == kErrorSuccess && held.size() < 512) {
            held.emplace_back(reg);
            filled = held.back().Open(software, "SOFTWARE", held.size() == 1 ? kKeyAllAccess : kKeyRead);
            if (filled != kErrorSuccess) held.pop_back();
        }
        if (b.twoViews && qltest::IsRealBackend()) {
            ASSERT_EQ(kNoRoom, filled) << "no room kept for " << held.size() << " handles";
        }
        if (filled == kErrorSuccess) continue;
        ASSERT_FALSE(held.empty());
        const RegKey parent = held.front().Get();
        struct Case {
            const char* what;
            const char* name;
            bool create;
            bool there;  // the key exists before and after
        } const cases[] = {
            {"a new key created", "QlViewFull", true, false},
            {"a key that is there created", "QlViewThere", true, true},
            {"a key that is there opened", "QlViewThere", false, true},
            {"a missing key opened", "QlViewFull", false, false},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            Remove(reg, kLocalMachine, "SOFTWARE\\QlViewFull");
            RegKey out = 0;
            const long r = c.create ? reg.CreateKey(parent, c.name, kKeyAllAccess, &out)
                                    : reg.OpenKey(parent, c.name, kKeyRead, &out);
            EXPECT_EQ(kNoRoom, r);
            EXPECT_EQ(RegKey{0}, out) << "a handle was handed out";
            const std::string path = std::string("SOFTWARE\\") + c.name;
            for (RegView v : {RegView::Bits32, RegView::Bits64}) {
                EXPECT_EQ(c.there && (v == RegView::Bits64 || !b.twoViews) ? kErrorSuccess : kErrorFileNotFound,
                          reg.KeyState(InView(kLocalMachine, v), path))
                    << ViewName(v);
            }
            std::vector<ExactValue> values;
            if (c.there) {
                EXPECT_EQ(kErrorSuccess, reg.ReadAllExact(software, path, &values));
                ASSERT_EQ(1u, values.size());
                EXPECT_EQ(mark.data, values[0].data);
            }
        }
        // With one handle given back, the same call goes through.
        held.pop_back();
        {
            RegKeyHolder made(reg);
            EXPECT_EQ(kErrorSuccess, made.Create(parent, "QlViewFull", kKeyAllAccess));
        }
        EXPECT_EQ(kErrorSuccess, reg.KeyState(software, "SOFTWARE\\QlViewFull"));
        held.clear();
        Remove(reg, kLocalMachine, "SOFTWARE\\QlViewFull");
        Remove(reg, kLocalMachine, "SOFTWARE\\QlViewThere");
    }
}
