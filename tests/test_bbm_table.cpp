// The registry against the table of every scheme (support/SchemeTable.inc): each registered
// ID with exactly its display name and file name, each row marked built registered, and each
// registered ID building an object of its own class.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <typeinfo>

#include "BadBlockMgr.h"
#include "SchemeDriver.h"
#include "SchemeTable.h"

namespace {

using schemetest::SchemeRow;

// The mask drops the low byte, so 0x7E00 to 0x7EFF count as test-only and 0x7F00 does not.
bool TestOnly(ULONG id) { return (id & 0xFFFFFF00u) == 0x7E00u; }

struct Entry {
    ULONG id = 0;
    std::string name, file;
    BadBlockMgr::BB_QUERY_FUNC query = nullptr;
};

// Walks the static query table and asks each entry for its ID, name and file name, so the tests
// see what is registered and not a second list.
std::vector<Entry> Registered() {
    std::vector<Entry> out;
    for (int i = 0; i < BadBlockMgr::iNumBBQEntries; ++i) {
        BadBlockMgr::BB_QUERY_FUNC q = BadBlockMgr::BBQ_Ptrs[i];
        void* id = nullptr;
        void* name = nullptr;
        void* file = nullptr;
        // An empty slot, or a query that returns false for its ID, is skipped before its other
        // answers are asked for.
        if (q == nullptr || !q(BadBlockMgr::BB_QUERY_ID, &id)) continue;
        // The results of these two calls are not checked: a pointer left null becomes an empty
        // string below, which then has to match the row.
        q(BadBlockMgr::BB_QUERY_NAME, &name);
        q(BadBlockMgr::BB_QUERY_FILE, &file);
        Entry e;
        e.id = BadBlockMgr_QueryId(id);
        e.name = name ? static_cast<const char*>(name) : "";
        e.file = file ? static_cast<const char*>(file) : "";
        e.query = q;
        if (!TestOnly(e.id)) out.push_back(e);
    }
    return out;
}

TEST(BbmTable, TableHoldsEverySchemeOnce) {
    std::set<ULONG> ids;
    for (const SchemeRow& r : schemetest::SchemeRows()) {
        EXPECT_TRUE(ids.insert(r.id).second) << "ID 0x" << std::hex << r.id << " twice";
        EXPECT_FALSE(TestOnly(r.id));
    }
    // The count is fixed, so adding or removing a row in the table means changing this number too.
    EXPECT_EQ(ids.size(), 162u);
}

TEST(BbmTable, EveryRegisteredIdHasItsRowsNameAndFileName) {
    for (const Entry& e : Registered()) {
        const SchemeRow* r = schemetest::SchemeRowOf(e.id);
        // Fatal, because r is dereferenced below; the later checks are non-fatal, so one run lists
        // every mismatch up to an unknown ID.
        ASSERT_NE(r, nullptr) << "registered ID 0x" << std::hex << e.id << " (" << e.name
                              << ") is in no row of SchemeTable.inc";
        EXPECT_EQ(e.name, r->name) << "ID 0x" << std::hex << e.id;
        EXPECT_TRUE(schemetest::FileNameMatches(*r, e.file.c_str()))
            << "ID 0x" << std::hex << e.id << ": file name \"" << e.file << "\", the row has \""
            << (r->file ? r->file : "(any)") << "\"";
        EXPECT_TRUE(r->built) << "ID 0x" << std::hex << e.id << " (" << e.name
                              << ") is registered: mark its row BUILT";
    }
}

TEST(BbmTable, EveryBuiltRowIsRegistered) {
    std::set<ULONG> reg;
    // Gathered into a set first, so each built row needs just one lookup, whose count is 0 or 1.
    for (const Entry& e : Registered()) reg.insert(e.id);
    for (const SchemeRow& r : schemetest::SchemeRows()) {
        if (!r.built) continue;
        EXPECT_EQ(reg.count(r.id), 1u) << "row 0x" << std::hex << r.id << " \"" << r.name
                                       << "\" is marked BUILT but not registered";
    }
}

TEST(BbmTable, EveryRegisteredIdBuildsItsOwnClass) {
    for (const Entry& e : Registered()) {
        const SchemeRow* r = schemetest::SchemeRowOf(e.id);
        if (r == nullptr) continue;  // reported above
        schemetest::SchemeDriver d;
        // The settings must be in place before construction, which receives the driver's
        // parameters.
        for (const auto& s : schemetest::SweepRowOf(e.id).settings) d.Set(s.first, s.second);
        BadBlockMgr* m = nullptr;
        try {
            ASSERT_TRUE(BadBlockMgr::BBSchemeContruct(e.query, &d.Params(), &m))
                << "ID 0x" << std::hex << e.id;
        } catch (const sim::HostError& err) {
            // A raised host error fails this ID only and the loop goes on, while a false return
            // above ends the whole test.
            ADD_FAILURE() << "ID 0x" << std::hex << e.id << " construction raised " << err.what();
            continue;
        }
        ASSERT_NE(m, nullptr);
        // typeid takes the dereferenced object to get its dynamic class, hence the null check
        // before it.
        EXPECT_EQ(schemetest::DynamicTypeName(&typeid(*m)), r->cls) << "ID 0x" << std::hex << e.id;
        // The object is deleted before the pool is compared with its level at the driver's start,
        // so whatever it leaves allocated shows up under this ID.
        m->DeleteObj();
        EXPECT_EQ(schemetest::SchemeDriver::PoolLive(), d.PoolLiveAtStart());
    }
}

}  // namespace
