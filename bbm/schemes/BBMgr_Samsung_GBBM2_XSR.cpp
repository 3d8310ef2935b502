// XSR-style and Samsung file-system family: "Samsung GBBM2 XSR", the GBBM 2 layout (three
// control blocks, locked and unlocked replacements from the RBA; GbbmSkeleton.h) with a
// "PARTI" partition page from the job's partition list (XsrPartitions.h) in the LPCB, a
// locked map headed FE FC 00 00, and, on 16-bit devices with 2048-byte pages, the XSR
// main-area code (ECC_GenM) of every sector in spare bytes 8, 9 and 11 of its chunk. No source
// file name is fixed for this scheme; it registers its class name as its file.
//
// The partition page lists 1 + the partitions with non-zero start and length, but never more
// than were read.
#include <cstring>

#include "BadBlockMgr.h"
#include "EccXsr.h"
#include "ErrorCodes.h"
#include "GbbmSkeleton.h"
#include "Kernel.h"
#include "XsrPartitions.h"

class BBMgr_Samsung_GBBM2_XSR : public BBGbbmMgr {
public:
    BBMgr_Samsung_GBBM2_XSR(const BB_SCHEME_PARAMS& p, ULONG markOffset) : BBGbbmMgr(p, markOffset) {
        dbgprintf("BBMgr_Samsung_GBBM2_XSR::ctor\n");
    }
    BB_SCHEME_CONSTRUCT(BBMgr_Samsung_GBBM2_XSR)
    ~BBMgr_Samsung_GBBM2_XSR() override { dbgprintf("BBMgr_Samsung_GBBM2_XSR: dtor\n"); }

    void Initialize() override;
    void PageDataGet(ULONG blk, ULONG page, DATA_MODE_E& mode, UCHAR** data, ImagePageInfo& info) override;
    int PCBBufferGenerate() override;

    void InitializePartInfo();

    XsrPartitions m_parts = {};
    UCHAR m_partition_num = 0;
};

namespace {

const UCHAR kPartiSig[8] = {'P', 'A', 'R', 'T', 'I', 0, 0, 0};
const UCHAR kLockedMapHeader[4] = {0xFE, 0xFC, 0x00, 0x00};
const GbbmSpareRule kSpare = {GBBM_S16_FE5_21, GBBM_KINDS2 - 1};
// The partition page's main area starts zeroed; no code in the built pages' spare bytes.
const GbbmXsrRule kXsr = {kPartiSig, 0x00, GBBM_CB_UPCB2, GBBM_CB_LPCB, 0, kLockedMapHeader, false, NULL};

}  // namespace

void BBMgr_Samsung_GBBM2_XSR::InitializePartInfo() {
    XsrPartitionsRead(*this, m_parts, true);
    m_partition_num = UCHAR(XsrPartitionsListed(m_parts));
    dbgprintf("m_partition_num = %d\n", int(m_partition_num));
}

void BBMgr_Samsung_GBBM2_XSR::Initialize() {
    dbgprintf("OK1\n");
    InitializePartInfo();
    dbgprintf("OK1\n");
    GbbmInitializeXsr(3);
}

int BBMgr_Samsung_GBBM2_XSR::PCBBufferGenerate() {
    XSR_PARTITIONS_TABLE(m_parts, m_partition_num);
    return GbbmBuildXsrPages(kSpare, kXsr, m_partition_num, m_parts.table);
}

void BBMgr_Samsung_GBBM2_XSR::PageDataGet(ULONG blk, ULONG page, DATA_MODE_E& mode, UCHAR** data,
                                          ImagePageInfo& info) {
    if (GbbmDataPageGet(blk, page, mode, data, info)) return;
    const ULONG u = blk - m_num_data_blocks;
    if (m_main_words == 2048) BB_RAISE(ERR_BAD_DATA, "Under development.");
    GbbmServeXsr(blk, page, mode, data, info, kGbbmXsrTables3);
    if (m_main_words == 512) return;
    // 1024 main words: the shared rows are finished here, with the mark of UPCB 1 page 0
    // (01 F8 00 00 at bytes 4-7 of sectors 2-3, 0xFE at byte 4 of their chunks) and the code
    // of every sector.
    for (ULONG d = 0; d < MAX_SOCKET_NUM; ++d) {
        UCHAR* out = data[d];
        if (out != m_out_page[d]) continue;  // the shared all-0xFF page stays as it is
        if (u == 0 && page == 0) {
            static const UCHAR kMark[4] = {0x01, 0xF8, 0x00, 0x00};
            for (ULONG s = 2; s < 4; ++s) {
                memcpy(out + s * GBBM_SECTOR + 4, kMark, 4);
                out[GBBM_ASM_MAIN + s * GBBM_CHUNK + 4] = 0xFE;
            }
        }
        for (ULONG s = 0; s < 4; ++s) {
            UCHAR ecc[3];
            XsrSectorEcc16(out + s * GBBM_SECTOR, ecc);
            UCHAR* chunk = out + GBBM_ASM_MAIN + s * GBBM_CHUNK;
            chunk[10] = chunk[11];
            chunk[8] = ecc[1];
            chunk[9] = ecc[0];
            chunk[11] = ecc[2];
        }
    }
}

BB_SCHEME_REGISTER(BBMgr_Samsung_GBBM2_XSR, 0x106, "Samsung GBBM2 XSR", "BBMgr_Samsung_GBBM2_XSR")
