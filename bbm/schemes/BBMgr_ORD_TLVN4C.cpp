// Skip clone "ORD File System for TLVN4C": the skip rule translated in slot 2 itself, a
// special mark list of ALL positions at spare positions 0, 1 and 5, and blocks 0 and 1
// (the file system's MBBS and IFBS blocks) required good.
#include <cstdio>

#include "AlgorithmTypes.h"
#include "BBMarkList.h"
#include "BBMgr_SkipClone.h"
#include "ErrorCodes.h"
#include "Kernel.h"

namespace {
const BBMarkPos kRows[] = {{0, BBMC_ALL_LOW}, {1, BBMC_ALL_LOW}, {5, BBMC_ALL_LOW}};
const BBMarkListDesc kList = {9, 6, kRows, 3};
}  // namespace

class BBMgr_ORD_TLVN4C : public BBMgr_SkipCloneCore {
public:
    using BBMgr_SkipCloneCore::BBMgr_SkipCloneCore;
    BB_SCHEME_CONSTRUCT(BBMgr_ORD_TLVN4C)

    void Initialize() override {
        BadBlockMgr::Initialize();
        if (m_pBBmark != NULL) return;
        if (m_dev_word_size != 1 && m_dev_word_size != 2)
            BB_RAISE(ERR_ALG_FAILED, "device\tdata width specified niether 16\tnor\t8!?");
        if (BBMarkListBuild(m_flashapi_p, kList, &m_pBBmark) != BBMARK_LIST_OK)
            BB_RAISE(ERR_ALG_FAILED, "BBMgr_ORD_TLVN4C: no memory for the bad block mark list");
    }
    int BlockNumTranslate(ULONG logical, ULONG* phys) override {
        SkipTranslate(logical, phys, 0);
        return 0;
    }
    void PageDataGet(ULONG blk, ULONG page, DATA_MODE_E& mode, UCHAR** data,
                     ImagePageInfo& info) override {
        BadBlockMgr::PageDataGet(blk, page, mode, data, info);
    }
    int BadBlocksReadNotify() override {
        const int base = BadBlockMgr::BadBlocksReadNotify();
        if (base != 0) return base;
        int result = 0;
        // A bad block 0 is reported here as well as by the base check: hosts count both.
        for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
            for (ULONG k = 0; k < m_bad_listed[i] && k < m_list_capacity; ++k) {
                const ULONG b = m_bad_list[i][k].block;
                const char* fmt = b == 0 ? "\tMBBS block of DUT%d\tis bad\n"
                                  : b == 1 ? "\tIFBS block of DUT%d\tis bad\n"
                                           : NULL;
                if (fmt == NULL) continue;
                char line[64];
                std::snprintf(line, sizeof(line), fmt, i + 1);
                m_flashapi_p->EvtLogPost(line);
                if (UCHAR(m_flashapi_p->SocketFailReport(AlgorithmTypes::READ, UCHAR(1u << i),
                                                         0, 0)) == 0)
                    result = 1;
            }
        }
        return result;
    }
    int HasSpecialBBmark() override { return 1; }
    USHORT* GetSpecialBBmark() override { return m_pBBmark; }
    ~BBMgr_ORD_TLVN4C() override {
        dbgprintf("BBMgr_ORD_TLVN4C:\tdtor\n");
        if (m_pBBmark != NULL) m_flashapi_p->MemFree(m_pBBmark);
        m_pBBmark = NULL;
    }

    USHORT* m_pBBmark = NULL;
};

BB_SCHEME_REGISTER(BBMgr_ORD_TLVN4C, 0x92, "ORD File System for TLVN4C", "..\\BBMgr_ORD_TLVN4C")
