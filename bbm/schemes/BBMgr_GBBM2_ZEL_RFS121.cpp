// XSR-style and Samsung file-system family: "Samsung GBBM2.2 For ZEL File". The six control
// blocks of GBBM 2.2 (GbbmSkeleton.h: G1, G2 blank, G3 unlocked control page and map, G4
// blank, T1 locked control page, "XSRPARTI" partition page and locked map, T2 blank), the
// partition list of the XSR schemes (XsrPartitions.h), single-sector maps both headed
// FE FC 01 00, and on 1024- and 2048-word pages a 4-byte code of the page's first sector
// (XsrGetEcc4) at spare bytes 8-11 of every built page; the assembled pages compute no
// further code. The control blocks are programmed and read back like the data blocks. No
// source file name is fixed for this scheme; it registers its class name as its file.
//
// The control blocks are selected by their logical numbers N .. N+5, the blocks the device
// algorithm asks for them.
#include <cstring>

#include "BadBlockMgr.h"
#include "EccXsr.h"
#include "ErrorCodes.h"
#include "GbbmSkeleton.h"
#include "Kernel.h"
#include "XsrPartitions.h"

class BBMgr_GBBM2_ZEL_RFS121 : public BBGbbmMgr {
public:
    BBMgr_GBBM2_ZEL_RFS121(const BB_SCHEME_PARAMS& p, ULONG markOffset) : BBGbbmMgr(p, markOffset) {
        dbgprintf("BBMgr_GBBM2_ZEL_RFS121::ctor\n");
    }
    BB_SCHEME_CONSTRUCT(BBMgr_GBBM2_ZEL_RFS121)
    ~BBMgr_GBBM2_ZEL_RFS121() override { dbgprintf("BBMgr_GBBM2_ZEL_RFS121: dtor\n"); }

    void Initialize() override;
    ULONG NumBlocksReadGet() override { return m_num_data_blocks + m_cb_count; }
    void PageDataGet(ULONG blk, ULONG page, DATA_MODE_E& mode, UCHAR** data, ImagePageInfo& info) override;
    int PCBBufferGenerate() override;

    void InitializePartInfo();
    void GetECC(const UCHAR* data, UCHAR* ecc) const { XsrGetEcc4(data, ecc); }

    XsrPartitions m_parts = {};
    UCHAR m_partition_num = 0;
};

namespace {

const GbbmSpareRule kSpare = {GBBM_S16_FE5_21, GBBM_KINDS2 - 1};
const GbbmXsrRule kXsr = {kGbbmXsrPartSig, 0xFF, GBBM_CB_SECOND_UPCB, GBBM_CB_FIRST_LPCB,
                          0, kGbbmMapHeader, false, XsrGetEcc4};

}  // namespace

void BBMgr_GBBM2_ZEL_RFS121::InitializePartInfo() {
    XsrPartitionsRead(*this, m_parts, false);
    m_partition_num = UCHAR(XsrPartitionsListed(m_parts));
    dbgprintf("m_partition_num = %d\n", int(m_partition_num));
}

void BBMgr_GBBM2_ZEL_RFS121::Initialize() {
    InitializePartInfo();
    GbbmInitializeXsr(GBBM_CB_MAX);
}

int BBMgr_GBBM2_ZEL_RFS121::PCBBufferGenerate() {
    XSR_PARTITIONS_TABLE(m_parts, m_partition_num);
    return GbbmBuildXsrPages(kSpare, kXsr, m_partition_num, m_parts.table);
}

void BBMgr_GBBM2_ZEL_RFS121::PageDataGet(ULONG blk, ULONG page, DATA_MODE_E& mode, UCHAR** data,
                                         ImagePageInfo& info) {
    if (!GbbmDataPageGet(blk, page, mode, data, info))
        GbbmServeXsr(blk, page, mode, data, info, kGbbmXsrTables6);
}

BB_SCHEME_REGISTER(BBMgr_GBBM2_ZEL_RFS121, 0x4d, "Samsung GBBM2.2 For ZEL File", "BBMgr_GBBM2_ZEL_RFS121")
