// The policies of Windows 10 and 11 in the main dialog: their category at the
// end of the tree on those releases only, their marks, and a real click and
// the apply button setting each value in the view Windows reads, the reset
// popup and "Alle Einstellungen zurücksetzen" deleting it again. The release
// is the in-memory system's; the registry is Wine's (in the 64-bit prefix
// too, where the machine policies are read in the 64-bit view).
#include <algorithm>
#include <vector>

#include "engine/catalog.h"
#include "tests/ui/main_dialog_fixture.h"

namespace qltest {
namespace {

constexpr int kCheckOff = 0, kCheckOn = 1, kTick = 5, kMarked = 12;
constexpr int kPolicyCategory = kCategoryCount - 1;

// The policies the tree shows on a release, in its order: the program's own
// as written (the tweaks up to 42), then each row of the category added
// since, where its presence says.
std::vector<int> PoliciesOn(TreeItemPresence release) {
    constexpr TweakId kLastWrittenHere = 42;
    std::vector<int> ids = {28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39};
    if (release == TreeItemPresence::Windows11) ids.insert(ids.end(), {40, 41});
    ids.push_back(42);
    const TreeCategoryRow& policies = TreeCategories()[kPolicyCategory];
    for (std::size_t i = 0; i < policies.itemCount; ++i) {
        const TreeItemRow& row = policies.items[i];
        if (row.id <= kLastWrittenHere) continue;
        if (row.presence == TreeItemPresence::Windows10 || row.presence == release) ids.push_back(row.id);
    }
    return ids;
}

const std::vector<int> kWindows10Ids = PoliciesOn(TreeItemPresence::Windows10);
const std::vector<int> kWindows11Ids = PoliciesOn(TreeItemPresence::Windows11);

// A policy's value as its catalog row names it.
struct Policy {
    HKEY root;
    std::string key;
    const char* value;
    DWORD data;
};

Policy PolicyOf(int id) {
    const ql::ValueWrite* write = nullptr;
    for (const ql::Step* s = ql::StepsBegin(); s != ql::StepsEnd(); ++s) {
        if (s->id == id && s->op == ql::Operation::Apply && s->kind == ql::StepKind::SetValue) write = s;
    }
    if (!write) return Policy{nullptr, "", "", 0};
    const DWORD data = write->data[0] | write->data[1] << 8 | write->data[2] << 16 | write->data[3] << 24;
    return Policy{reinterpret_cast<HKEY>(static_cast<std::uintptr_t>(write->root)), write->key, write->value, data};
}

// The value as Windows reads it: machine policies in the 64-bit view (the
// flag is ignored on 32-bit Windows). -1 when absent, -2 when not a DWORD.
long long ReadAsWindows(const Policy& p) {
    HKEY key = nullptr;
    if (::RegOpenKeyExA(p.root, p.key.c_str(), 0, KEY_READ | KEY_WOW64_64KEY, &key) != ERROR_SUCCESS) return -1;
    DWORD type = 0, data = 0, size = sizeof data;
    const LONG rc = ::RegQueryValueExA(key, p.value, nullptr, &type, reinterpret_cast<BYTE*>(&data), &size);
    ::RegCloseKey(key);
    if (rc != ERROR_SUCCESS) return -1;
    return type == REG_DWORD && size == 4 ? static_cast<long long>(data) : -2;
}

class MainDialogWindows10Test : public MainDialogTest {
protected:
    void SetUp() override {
        MainDialogTest::SetUp();
        // No policy set before the test: each starts as Windows has it.
        for (int id : kWindows11Ids) {
            const Policy p = PolicyOf(id);
            DeleteValue(p.root, p.key, p.value);
        }
    }
    void SetRelease(DWORD major, DWORD minor, DWORD build) {
        m_system.majorVersion = major;
        m_system.minorVersion = minor;
        m_system.buildNumber = build;
    }
    void Click(HTREEITEM item) {
        ::SendMessageA(Tree(), TVM_ENSUREVISIBLE, 0, reinterpret_cast<LPARAM>(item));
        Pump();
        LeftClick(Tree(), ItemPoint(Tree(), item));
    }
    bool RightClickItem(HTREEITEM item) {
        ::SendMessageA(Tree(), TVM_ENSUREVISIBLE, 0, reinterpret_cast<LPARAM>(item));
        Pump();
        WhileMenu menu;
        RightClick(Tree(), ItemPoint(Tree(), item));
        return menu.Seen();
    }
};

// Shown on Windows 10 and 11 only, last, with the items of the release; on
// XP to 8.1 the tree has its six categories.
TEST_F(MainDialogWindows10Test, TheCategoryShowsOnWindows10And11Only) {
    struct Case {
        const char* what;
        DWORD major, minor, build;
        const std::vector<int>* ids;
    };
    const Case cases[] = {
        {"Windows XP", 5, 1, 2600, nullptr},
        {"Windows 8.1", 6, 3, 9600, nullptr},
        {"Windows 10", 10, 0, 19045, &kWindows10Ids},
        {"Windows 11", 10, 0, 22631, &kWindows11Ids},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetRelease(c.major, c.minor, c.build);
        Start();
        const std::vector<HTREEITEM> top = Children(Tree(), nullptr);
        if (!c.ids) {
            EXPECT_EQ(top.size(), 6u);
            EXPECT_EQ(Probe().Category(kPolicyCategory), nullptr);
            for (int id : kWindows11Ids) EXPECT_EQ(Probe().TweakItem(id), nullptr) << id;
            m_dlg.reset();
            continue;
        }
        ASSERT_EQ(top.size(), 7u);
        EXPECT_EQ(top.back(), Probe().Category(kPolicyCategory));
        std::vector<std::string> texts, want;
        for (const TreeRow& row : ReadTree(Tree())) {
            if (row.item == top.back()) {
                EXPECT_EQ(row.text, "Windows 10 und 11");
            }
            if (row.parent == top.back()) texts.push_back(row.text);
        }
        for (int id : *c.ids) {
            const ql::CatalogEntry* e = ql::FindCatalogEntry(id);
            want.push_back(win::LoadResString(static_cast<UINT>(e->labelString)));
            // Nothing set: the preset's items marked for applying, the rest unticked.
            EXPECT_EQ(ImageOf(id), FindTreeItem(id)->initiallyOn ? kMarked : kCheckOff) << id;
        }
        EXPECT_EQ(texts, want);
        if (c.ids == &kWindows10Ids) {
            EXPECT_EQ(Probe().TweakItem(40), nullptr);
            EXPECT_EQ(Probe().TweakItem(41), nullptr);
        }
        m_dlg.reset();
    }
}

// Every policy ticked by a click (the preset's are), applied by the button:
// each value written as its row says and read where Windows reads it, each
// item with the green tick. The popup's reset deletes one, resetting all the
// others; the marks follow.
TEST_F(MainDialogWindows10Test, EachPolicyIsSetByTheApplyButtonAndResetDeletesIt) {
    SetRelease(10, 0, 22631);
    Start();
    // Only the policies are applied: every other ticked item is unticked.
    for (TweakId id = 0; id < kTweakSlotCount; ++id) {
        if (std::find(kWindows11Ids.begin(), kWindows11Ids.end(), id) != kWindows11Ids.end()) continue;
        const TreeItemRow* row = FindTreeItem(id);
        if (row && row->kind == TreeItemKind::Check && ImageOf(id) == kMarked) Click(Probe().TweakItem(id));
    }
    for (int id : kWindows11Ids) {
        SCOPED_TRACE(id);
        if (ImageOf(id) == kCheckOff) Click(Probe().TweakItem(id));
        EXPECT_TRUE(ImageOf(id) == kMarked || ImageOf(id) == kCheckOn) << ImageOf(id);
        EXPECT_EQ(ReadAsWindows(PolicyOf(id)), -1);
    }
    ::SendMessageA(ApplyButton(), BM_CLICK, 0, 0);
    Pump();
    for (int id : kWindows11Ids) {
        SCOPED_TRACE(id);
        const Policy p = PolicyOf(id);
        EXPECT_EQ(ReadAsWindows(p), static_cast<long long>(p.data)) << p.key << " " << p.value;
        EXPECT_EQ(ImageOf(id), kTick);
    }
    EXPECT_TRUE(m_prompts.shown.empty());

    // The popup's reset of the first one.
    ASSERT_TRUE(RightClickItem(Probe().TweakItem(28)));
    Command(ID_RESET_ITEM);
    EXPECT_EQ(ReadAsWindows(PolicyOf(28)), -1);
    EXPECT_EQ(ImageOf(28), kMarked);
    EXPECT_EQ(ReadAsWindows(PolicyOf(29)), 1);

    // All the others.
    m_prompts.answers = {ql::kIdOk, ql::kIdOk, ql::kIdOk};
    Command(ID_RESET_ALL);
    for (int id : kWindows11Ids) {
        SCOPED_TRACE(id);
        EXPECT_EQ(ReadAsWindows(PolicyOf(id)), -1);
        EXPECT_EQ(ImageOf(id), FindTreeItem(id)->initiallyOn ? kMarked : kCheckOff);
    }
}

// Where the tree does not offer them, resetting everything leaves the
// policies of a later Windows as they are.
TEST_F(MainDialogWindows10Test, ResetAllOnXpLeavesThePoliciesAlone) {
    const Policy p = PolicyOf(28);
    ASSERT_TRUE(CreateKeyPath(p.root, p.key));
    ASSERT_TRUE(SetDword(p.root, p.key, p.value, 3));
    Start();
    m_prompts.answers = {ql::kIdOk, ql::kIdOk, ql::kIdOk};
    Command(ID_RESET_ALL);
    EXPECT_EQ(ReadDword(p.root, p.key, p.value), 3);
}

}  // namespace
}  // namespace qltest
