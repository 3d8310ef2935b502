// The scheme registry: a fixed table of query callbacks that the scheme units fill from
// their static initialisers, the factory that turns the job setting into a scheme, the
// lookup composite schemes use, and the pool placement of scheme objects.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "BadBlockMgr.h"
#include "ErrorCodes.h"
#include "Kernel.h"
#include "LM_Phapi.h"

namespace {
const char kFile[] = "BBSchemeRegistry.cpp";
}

const char* const BadBlockMgr::m_spec_func_BB_type = "Bad block handling type";
const char* const BadBlockMgr::m_spec_func_needed_good_blk_start =
    "Required good block area: Start block";
const char* const BadBlockMgr::m_spec_func_needed_good_blk_size =
    "Required good block area: Number of blocks";
const char* const BadBlockMgr::m_spec_func_spare_area_type = "Spare area";
const char* const BadBlockMgr::m_spec_func_RBA_start = "RBA area: Start block";
const char* const BadBlockMgr::m_spec_func_RBA_size = "RBA area: Number of blocks";
const char* const BadBlockMgr::m_spec_func_UBA_start = "UBA area: Start block";
const char* const BadBlockMgr::ErrMsgQueryBBScheme = "Error querying BadBlocking Scheme";
const char* const BadBlockMgr::ErrMsgConBBScheme = "Error constructing BadBlocking Scheme";

// Zero-initialised (static initialisation), hence complete before the first unit's
// dynamic initialiser calls AddBBScheme, whatever the unit order.
BadBlockMgr::BB_QUERY_FUNC BadBlockMgr::BBQ_Ptrs[BadBlockMgr::BBQ_MAX_ENTRIES];
int BadBlockMgr::iNumBBQEntries;
const char* BadBlockMgr::BBQ_Units[BadBlockMgr::BBQ_MAX_ENTRIES];
const char* BadBlockMgr::m_unit_building;

bool BadBlockMgr_QueryAnswer(BadBlockMgr::BB_SUPPORT_QUERY_E what, void** out,
                             const char* name, ULONG id, const char* file,
                             BadBlockMgr::BB_SCHEME_CTOR ctor) {
    switch (what) {
        case BadBlockMgr::BB_QUERY_NAME:
            *out = const_cast<char*>(name);
            return true;
        case BadBlockMgr::BB_QUERY_ID:
            *out = reinterpret_cast<void*>(uintptr_t(id));
            return true;
        case BadBlockMgr::BB_QUERY_FILE:
            *out = const_cast<char*>(file);
            return true;
        case BadBlockMgr::BB_QUERY_CTOR:
            *out = reinterpret_cast<void*>(ctor);
            return true;
    }
    return false;
}

ULONG BadBlockMgr_QueryId(void* slot) { return ULONG(reinterpret_cast<uintptr_t>(slot)); }

BadBlockMgr::BB_SCHEME_CTOR BadBlockMgr_QueryCtor(void* slot) {
    return reinterpret_cast<BadBlockMgr::BB_SCHEME_CTOR>(slot);
}

namespace {
// The unit of one entry for the span of its constructor, whichever way that ends; an inner
// scheme built meanwhile puts the outer one back.
class UnitBuilding {
public:
    explicit UnitBuilding(const char* unit) : m_prev(BadBlockMgr::m_unit_building) {
        BadBlockMgr::m_unit_building = unit;
    }
    ~UnitBuilding() { BadBlockMgr::m_unit_building = m_prev; }
    UnitBuilding(const UnitBuilding&) = delete;
    UnitBuilding& operator=(const UnitBuilding&) = delete;

private:
    const char* m_prev;
};

// First registered scheme whose ID query answers id.
BadBlockMgr::BB_QUERY_FUNC FindById(ULONG id) {
    for (int i = 0; i < BadBlockMgr::iNumBBQEntries; ++i) {
        BadBlockMgr::BB_QUERY_FUNC q = BadBlockMgr::BBQ_Ptrs[i];
        void* slot = NULL;
        if (q != NULL && q(BadBlockMgr::BB_QUERY_ID, &slot) && BadBlockMgr_QueryId(slot) == id)
            return q;
    }
    return NULL;
}
}  // namespace

int BadBlockMgr::AddBBScheme(BB_QUERY_FUNC query) {
    if (iNumBBQEntries >= BBQ_MAX_ENTRIES) {
        dbgprintf("BadBlockMgr::AddBBScheme Over range while iNumBBQEntries = #%d\n",
                  iNumBBQEntries);
        return -1;
    }
    // IDs select schemes in stored job files: a second unit with a taken ID would never be
    // reachable, and which one a job got would hang on the link order. Refuse it loudly.
    void* slot = NULL;
    if (query != NULL && query(BB_QUERY_ID, &slot)) {
        const ULONG id = BadBlockMgr_QueryId(slot);
        BB_QUERY_FUNC first = FindById(id);
        if (first != NULL) {
            void* mine = NULL;
            void* theirs = NULL;
            query(BB_QUERY_FILE, &mine);
            first(BB_QUERY_FILE, &theirs);
            dbgprintf("BadBlockMgr::AddBBScheme duplicate ID=0x%X of %s refused: taken by %s\n",
                      unsigned(id), mine != NULL ? static_cast<const char*>(mine) : "?",
                      theirs != NULL ? static_cast<const char*>(theirs) : "?");
            return -1;
        }
    }
    BBQ_Units[iNumBBQEntries] = NULL;  // a test may have cut the table: nothing left over
    BBQ_Ptrs[iNumBBQEntries++] = query;
    return iNumBBQEntries;
}

int BadBlockMgr::BBSchemeUnitSet(BB_QUERY_FUNC query, const char* unit) {
    for (int i = 0; i < iNumBBQEntries; ++i)
        if (BBQ_Ptrs[i] == query) {
            BBQ_Units[i] = unit;
            return 0;
        }
    return -1;
}

const char* BadBlockMgr::BBSchemeUnitGet(BB_QUERY_FUNC query) {
    for (int i = 0; i < iNumBBQEntries; ++i)
        if (BBQ_Ptrs[i] == query) return BBQ_Units[i];
    return NULL;
}

BadBlockMgr* BadBlockMgr::Construct(BB_SCHEME_PARAMS* params, const char* key) {
    if (params == NULL || params->flashapi_p == NULL)
        ExcErrorMsg(ERR_INTERNAL, __LINE__, kFile, "assert failed: params != NULL");
    FlashProgAPI* api = params->flashapi_p;
    char name[100];
    std::snprintf(name, sizeof(name), "%s", key != NULL ? key : m_spec_func_BB_type);
    char msg[200];

    ULONG value = 0;
    if (!api->SpecialFeatureGet(name, &value)) {
        std::snprintf(msg, sizeof(msg), "Missing parameter: %s", name);
        api->ExceptionThrow(ERR_ALG_FAILED, __LINE__, kFile, msg);
    }
    BB_QUERY_FUNC query = FindById(value);
    if (query == NULL) {
        std::snprintf(msg, sizeof(msg), "Unsupported %s ID=0x%2X", name, unsigned(value));
        api->ExceptionThrow(ERR_ALG_FAILED, __LINE__, kFile, msg);
    }
    void* slot = NULL;
    if (!query(BB_QUERY_NAME, &slot) || slot == NULL)
        api->ExceptionThrow(ERR_ALG_FAILED, __LINE__, kFile, ErrMsgQueryBBScheme);
    char line[86];
    std::snprintf(line, sizeof(line), "Bad blocking scheme = %s", static_cast<const char*>(slot));
    api->EvtLogPost(line);

    slot = NULL;
    BB_SCHEME_CTOR ctor = NULL;
    if (query(BB_QUERY_CTOR, &slot)) ctor = BadBlockMgr_QueryCtor(slot);
    if (ctor == NULL) api->ExceptionThrow(ERR_ALG_FAILED, __LINE__, kFile, ErrMsgConBBScheme);
    UnitBuilding unit(BBSchemeUnitGet(query));
    return ctor(params);
}

int BadBlockMgr::GetAllBBSchemes() {
    const size_t kBufLen = 2048;
    char* text = static_cast<char*>(std::malloc(kBufLen));
    if (text == NULL) ExcErrorMsg(ERR_ALG_FAILED, __LINE__, kFile, "no memory for the listing");
    size_t used = std::snprintf(text, kBufLen, "Registered Bad Blocking schemes are:\n");
    for (int i = 0; i < iNumBBQEntries; ++i) {
        BB_QUERY_FUNC q = BBQ_Ptrs[i];
        if (q == NULL) {
            std::free(text);
            ExcErrorMsg(ERR_INTERNAL, __LINE__, kFile, "assert failed: fpQuery!=NULL");
        }
        void* name = NULL;
        void* id = NULL;
        void* file = NULL;
        void* ctor = NULL;
        const bool ok = q(BB_QUERY_NAME, &name) && q(BB_QUERY_ID, &id) &&
                        q(BB_QUERY_FILE, &file) && q(BB_QUERY_CTOR, &ctor);
        char line[201];
        if (ok)
            std::snprintf(line, sizeof(line), "    %-30s\tID=0x%2X  FileName=%-20s\n",
                          name != NULL ? static_cast<const char*>(name) : "",
                          unsigned(BadBlockMgr_QueryId(id)),
                          file != NULL ? static_cast<const char*>(file) : "");
        else
            std::snprintf(line, sizeof(line), "%s\n", ErrMsgQueryBBScheme);
        const size_t n = std::strlen(line);
        std::memcpy(text + used, line, n + 1);
        used += n;
        if (used >= 1024) {
            dbgprintf("%s", text);
            used = 0;
            text[0] = '\0';
        }
    }
    if (used > 0) dbgprintf("%s", text);
    std::free(text);
    return iNumBBQEntries;
}

bool BadBlockMgr::GetBBSchemeCallBack(int id, BB_QUERY_FUNC* query) {
    if (query == NULL) return false;
    *query = FindById(ULONG(id));
    return *query != NULL;
}

bool BadBlockMgr::BBSchemeGetName(BB_QUERY_FUNC query, const char** name) {
    if (name == NULL) return false;
    *name = NULL;
    if (query == NULL) return false;
    void* slot = NULL;
    const bool ok = query(BB_QUERY_NAME, &slot);
    *name = static_cast<const char*>(slot);
    if (*name == NULL) return false;
    return ok;
}

bool BadBlockMgr::BBSchemeContruct(BB_QUERY_FUNC query, BB_SCHEME_PARAMS* params,
                                   BadBlockMgr** out) {
    if (query == NULL || out == NULL) return false;
    void* slot = NULL;
    if (!query(BB_QUERY_CTOR, &slot)) return false;
    BB_SCHEME_CTOR ctor = BadBlockMgr_QueryCtor(slot);
    if (ctor == NULL) return false;
    UnitBuilding unit(BBSchemeUnitGet(query));
    *out = ctor(params);
    return true;
}

void* BadBlockMgr::operator new(size_t size, ALIGNED_BUF_E tag) {
    (void)tag;
    return LM_Phapi::AlignedBufGet(UINT(size));
}

void BadBlockMgr::operator delete(void* p, ALIGNED_BUF_E tag) {
    (void)tag;
    if (p != NULL) LM_Phapi::AlignedBufFree(p);
}

void BadBlockMgr::operator delete(void* p) {
    if (p != NULL) LM_Phapi::AlignedBufFree(p);
}

void BadBlockMgr::DeleteObj() {
    this->~BadBlockMgr();
    LM_Phapi::AlignedBufFree(this);
}
