// Partition template copy "Skip ECC BL": the sixteen QMP partitions as the template maps
// them, without a page-size check or a mark list, plus a boot page per socket. Page 0 of
// logical block 0 carries, for the target's boot loader, where logical blocks 1 to 32 went
// on that socket, and the SmartMedia code of the rewritten page in its spare area:
//
//   main 0-7       the image's bytes
//   main 8-39      byte 8 + (j - 1): low 8 bits of the physical block of logical block j
//                  on this socket (0xFF for no block), j = 1 .. 32
//   main 40-2047   the image's bytes
//   spare 4c + 0   NOT LP7..LP0 of main bytes 256c .. 256c + 255 (c = 0 .. 7)
//   spare 4c + 1   NOT LP15..LP8
//   spare 4c + 2   NOT CP5..CP0, then 1 1
//   spare 4c + 3, 32-63   0xFF (the image's spare bytes are not used)
//
// The layout is the loader's for 2048 + 64-byte pages on an 8-bit bus; other geometries
// are refused. The page is built per socket, so the state-machine path programs it. Spare
// byte 0 of the boot page is a code byte, so its jobs run with "Check BB Marker In DataFile"
// set to 0.
#include <cstring>

#include "BBMgr_QualcommMPF.h"
#include "EccGen.h"
#include "ErrorCodes.h"
#include "Kernel.h"

namespace {
constexpr ULONG kMapBytes = 34;       // bytes 0-32 filled, 33 stays 0xFF
constexpr ULONG kMapAt = 8;           // main byte of logical block 1's entry
constexpr ULONG kMapEntries = 32;     // logical blocks 1 .. 32 on the page
constexpr ULONG kChunks = 8, kChunk = 256;
constexpr ULONG kBootMain = 2048, kBootSpare = 64;
constexpr ULONG kBootSlack = 100;     // the boot buffers hold a page and this much more
}  // namespace

class BBMgr_Skip_ECC_BL : public BBMgr_QmpCore {
public:
    BBMgr_Skip_ECC_BL(const BB_SCHEME_PARAMS& p, ULONG markOffset)
        : BBMgr_QmpCore(p, markOffset, kQmpPartitionsOnlyRow), m_pBlkMapBytes(), m_pBootPage() {}
    BB_SCHEME_CONSTRUCT(BBMgr_Skip_ECC_BL)

    void Initialize() override {
        // Refused before the selection changes.
        if (m_main_bytes != kBootMain || m_spare_bytes != kBootSpare || m_dev_word_size != 1)
            BB_RAISEF(ERR_ALG_FAILED,
                      "Skip ECC BL: the boot page is laid out for 2048 + 64-byte pages on an "
                      "8-bit bus, not %u + %u bytes on %u bits.",
                      unsigned(m_main_bytes), unsigned(m_spare_bytes), unsigned(m_bus_width));
        BBMgr_QmpCore::Initialize();
        for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
            if (m_pBlkMapBytes[i] == NULL) {
                m_pBlkMapBytes[i] = static_cast<UCHAR*>(m_flashapi_p->MemAlloc(kMapBytes));
                if (m_pBlkMapBytes[i] == NULL)
                    BB_RAISE(ERR_ALG_FAILED, "Not Enough Available Memory., NULL == m_pBlkMapBytes\n");
                std::memset(m_pBlkMapBytes[i], 0xFF, kMapBytes);
            }
            if (m_pBootPage[i] == NULL) {
                m_pBootPage[i] = static_cast<UCHAR*>(m_flashapi_p->MemAlloc(m_page_bytes + kBootSlack));
                if (m_pBootPage[i] == NULL)
                    BB_RAISE(ERR_ALG_FAILED, "Not Enough Available Memory., NULL == m_pBootPage\n");
                std::memset(m_pBootPage[i], 0xFF, m_page_bytes);
            }
        }
    }

    // 12: the template's, then the block-map bytes (also after a failed check: the job
    // stops then and their values do not matter).
    int BadBlocksReadNotify() override {
        const int r = BBMgr_QmpCore::BadBlocksReadNotify();
        mapblock();
        return r;
    }

    // 7: the image page for all sockets; page 0 of logical block 0 per socket with its map
    // and codes.
    void PageDataGet(ULONG blk, ULONG pg, DATA_MODE_E& mode, UCHAR** data,
                     ImagePageInfo& info) override {
        BadBlockMgr::PageDataGet(blk, pg, mode, data, info);
        mode = DATA_MODE_SAME;
        if (blk != 0 || pg != 0) return;
        const UCHAR* image = data[0];
        mode = DATA_MODE_PER_DUT;
        for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
            UCHAR* page = m_pBootPage[i];
            BB_ASSERT(page != NULL);
            std::memcpy(page, image, kBootMain);
            std::memset(page + kBootMain, 0xFF, kBootSpare);
            std::memcpy(page + kMapAt, m_pBlkMapBytes[i], kMapEntries);
            UCHAR* spare = page + kBootMain;
            for (ULONG c = 0; c < kChunks; ++c)
                SmartMediaEcc21(page + kChunk * c, &spare[4 * c + 1], &spare[4 * c], &spare[4 * c + 2]);
            data[i] = page;
        }
    }

    // The block-map bytes alone: low 8 bits of each socket's blocks of logical 1 .. 33.
    int mapblock() {
        for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
            if (m_pBlkMapBytes[i] == NULL || m_dwBlockMap[i] == NULL) continue;
            for (ULONG j = 0; j + 1 < kMapBytes; ++j) {
                const ULONG phys = j + 1 < m_dev_blocks ? m_dwBlockMap[i][j + 1] : bbpart::kUnused;
                m_pBlkMapBytes[i][j] = UCHAR(phys & 0xFF);  // no block: 0xFF
            }
        }
        return 1;
    }

    ~BBMgr_Skip_ECC_BL() override {
        dbgprintf("BBMgr_Skip_ECC_BL: dtor\n");
        for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
            if (m_pBlkMapBytes[i] != NULL) m_flashapi_p->MemFree(m_pBlkMapBytes[i]);
            if (m_pBootPage[i] != NULL) m_flashapi_p->MemFree(m_pBootPage[i]);
            m_pBlkMapBytes[i] = m_pBootPage[i] = NULL;
        }
    }

    UCHAR* m_pBlkMapBytes[MAX_SOCKET_NUM];  // per DUT, host memory
    UCHAR* m_pBootPage[MAX_SOCKET_NUM];     // per DUT: the boot page, host memory
};

BB_SCHEME_REGISTER(BBMgr_Skip_ECC_BL, 0x105, "Skip ECC BL", "..\\BBMgr_Skip_ECC_BL")
