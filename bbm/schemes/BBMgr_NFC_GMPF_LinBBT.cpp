// MTD-style tables from other bases: "Multi-Partition w NFC an BBT". Sixteen QMP partitions,
// each skip-mapped per socket inside itself (no block past its End); only the data areas
// are programmed. Page 0 of every block from the Start of the last used partition on
// carries one table page per socket: the socket's bad blocks, two bits each from byte 0,
// "Bbt0" with version 1 at 512 (on a 16-bit bus the signature and version with their byte
// pairs exchanged, the states as they are) and the nine Reed-Solomon check bytes over bytes
// 0-518 at 519. The pages are built after every scan; a read job compares the image.
// Devices of more than 2048 blocks do not fit the table (their states would reach the
// signature) and are refused. Only the last partition's data blocks are programmed, so
// only they get the table page; those an image ends below are pre-programmed (the table
// page over erased pages), the job programs the others. The partitions and maps are the
// base's (BBMgr_MappedMPF.h).
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "BBHostMem.h"
#include "BBImageEnd.h"
#include "BBMarkList.h"
#include "BBMgr_MappedMPF.h"
#include "BBMgr_QualcommMPF.h"  // the QMP key texts, the reserve line and the NFC mark list
#include "EccRsCodes.h"
#include "ErrorCodes.h"
#include "Kernel.h"
#include "PartitionTable.h"
#include "StoredBbt.h"

namespace {

const BBMgr_MappedMPF::Keys kQmpKeys = {kQmpStartKeys, kQmpEndKeys, kQmpLengthKeys};

void RsCode(const UCHAR* page, UCHAR* code, int offset) { calc_ecc_code(page + offset, code); }

const StoredBbtFormat kLinTable = {
    512, true,        // "Bbt0" at 512, version 516, 0xFF 0xFF at 517-518
    0, 0,
    2048, 528, 0,     // states in bytes 0-511
    &RsCode, 9,
    1, 0, 519, 0,     // one code over bytes 0-518 at 519
    StoredBbtFormat::CODELOG_SECTORS,
};

}  // namespace

class BBMgr_NFC_GMPF_LinBBT : public BBMgr_MappedMPF {
public:
    enum { MARK_ENTRIES = 64, RS_SYMBOLS = 463 };

    BBMgr_NFC_GMPF_LinBBT(const BB_SCHEME_PARAMS& p, ULONG markOffset)
        : BBMgr_MappedMPF(p, markOffset, kQmpKeys, 0), m_pBBmark(NULL), m_tableStart(0),
          m_tableEnd(0), m_table(), m_symbols() {}
    BB_SCHEME_CONSTRUCT(BBMgr_NFC_GMPF_LinBBT)
    ~BBMgr_NFC_GMPF_LinBBT() override {
        dbgprintf("BBMgr_NFC_GMPF_LinBBT: dtor\n");
        for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
            BBHostFree(m_flashapi_p, m_table[i]);
            BBHostFree(m_flashapi_p, m_symbols[i]);
        }
        BBHostFree(m_flashapi_p, m_pBBmark);
    }

    void Initialize() override;
    // 2 through 44: the map entry of each DUT, whatever the start.
    using BBMgr_MappedMPF::BlockNumTranslate;
    int BlockNumTranslate(ULONG log, ULONG* phys, ULONG start) override {
        (void)start;
        return BBMgr_MappedMPF::BlockNumTranslate(log, phys);
    }
    void PageDataGet(ULONG blk, ULONG pg, DATA_MODE_E& mode, UCHAR** data,
                     ImagePageInfo& info) override;
    int BadBlocksReadNotify() override;
    int FillBadBlocksWithZeros() override { return 1; }
    // 22, 23: the table page's blocks that lie wholly beyond the image.
    ULONG GetNumBlocksPreProg() override {
        const ULONG first = FirstPreProg();
        return m_tableEnd > first ? m_tableEnd - first : 0;
    }
    int GetPreProgBlock(ULONG index, ULONG* phys) override {
        const ULONG log = FirstPreProg() + index;
        BlockNumTranslate(log, phys, 0);
        return int(log);
    }
    int HasSpecialBBmark() override { return 1; }
    USHORT* GetSpecialBBmark() override { return m_pBBmark; }

    USHORT* m_pBBmark;
    ULONG m_tableStart;               // first logical block whose page 0 is the table page
    ULONG m_tableEnd;                 // the last partition's data end (exclusive)
    UCHAR* m_table[MAX_SOCKET_NUM];    // one page each
    ULONG* m_symbols[MAX_SOCKET_NUM];  // work area of the check symbols

private:
    void MarkListBuild();
    void BuildTable(ULONG dut);
    // The first table block the image does not reach (no size given: none is taken as
    // beyond it, the job programs them).
    ULONG FirstPreProg() {
        unsigned long long size = 0;
        if (!BBImageBytes(*this, &size)) return m_tableEnd;
        const unsigned long long block = (unsigned long long)m_pages_per_blk * m_page_bytes2;
        const unsigned long long held = block == 0 ? 0 : (size + block - 1) / block;
        return held > m_tableStart ? (held < m_tableEnd ? ULONG(held) : m_tableEnd) : m_tableStart;
    }
};

void BBMgr_NFC_GMPF_LinBBT::MarkListBuild() {
    if (QmpNfcMarkListBuild(*this, MARK_ENTRIES, &m_pBBmark) != BBMARK_LIST_OK)
        BB_RAISE(ERR_ALG_FAILED, "No Enough memory allocated\n");
}

void BBMgr_NFC_GMPF_LinBBT::Initialize() {
    if (m_pBBmark == NULL) MarkListBuild();
    BBMgr_Qualcomm::Initialize();
    const ULONG dev = m_dev_blocks;
    const bbpart::Table t = Parts();
    bbpart::ReadKeys(*this, t);
    // Checked before the selection changes: a used partition's End lies on the device (the
    // maps stop at End), its Start and data end too; unused partitions may stand between.
    for (ULONG k = 0; k < PARTS; ++k) {
        if (!t.Used(k)) continue;
        const ULONG S = m_start[k], E = m_end[k], L = m_length[k];
        if (E >= dev) BB_RAISE(ERR_ALG_FAILED, "Partition End Address exceeds device size.");
        if (int32_t(S) < 0 || S > dev) BB_RAISE(ERR_ALG_FAILED, "Partition Start Address is invalid value.");
        if (L > dev - S) BB_RAISE(ERR_ALG_FAILED, "Partition Length is invalid value.");
    }
    const char* why = storedbbt::Misfit(kLinTable, dev, m_page_bytes2);
    if (why != NULL)
        BB_RAISEF(ERR_ALG_FAILED, "Bad block table: a device of %u blocks with %u-byte pages has %s.",
                  unsigned(dev), unsigned(m_page_bytes2), why);

    FlashProgAPI* api = m_flashapi_p;
    for (ULONG b = 0; b < dev; ++b) api->BlockSelectSet(1, b, 0);
    m_tableStart = m_tableEnd = dev;
    for (ULONG k = 0; k < PARTS; ++k) {
        if (!t.Used(k)) continue;
        for (ULONG b = m_start[k]; b < t.DataEnd(k); ++b) api->BlockSelectSet(1, b, 1);
        m_tableStart = m_start[k];
        m_tableEnd = t.DataEnd(k);
    }
    api->BlockSelectCommit();
    // One partition: no table page.
    if (m_tableStart == m_start[0]) m_tableStart = m_tableEnd = dev;

    for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
        MapAlloc(ULONG(i));
        if (m_table[i] == NULL) m_table[i] = BB_HOST_ALLOC(m_page_bytes2, 0xFF);
        if (m_symbols[i] == NULL) m_symbols[i] = reinterpret_cast<ULONG*>(BB_HOST_ALLOC(RS_SYMBOLS * 4, 0));
    }
}

void BBMgr_NFC_GMPF_LinBBT::BuildTable(ULONG dut) {
    UCHAR* p = m_table[dut];
    storedbbt::FillPage(kLinTable, p, m_page_bytes2, m_bad_list[dut],
                        storedbbt::ListedOf(*this, dut), m_dev_blocks, storedbbt::SIG_MAIN);
    // The controller reads 16-bit words: signature and version go out pair by pair; the
    // states stay as they are.
    if (m_dev_word_size == 2)
        for (ULONG j = 512; j < 518; j += 2) {
            const UCHAR x = p[j];
            p[j] = p[j + 1];
            p[j + 1] = x;
        }
    storedbbt::CodePage(kLinTable, p, m_page_bytes2);
    // The code bytes on one debug line, formatted here: a console call per byte would cost
    // more than the code itself.
    static const char kHex[] = "0123456789ABCDEF";
    char hex[9 * 3 + 1];
    for (int j = 0; j < 9; ++j) {
        hex[3 * j] = kHex[p[519 + j] >> 4];
        hex[3 * j + 1] = kHex[p[519 + j] & 0xF];
        hex[3 * j + 2] = ' ';
    }
    hex[27] = '\0';
    dbgprintf("\n ECC for Socket# %d: %s\n", int(SocketNumChange(dut + 1)), hex);
}

int BBMgr_NFC_GMPF_LinBBT::BadBlocksReadNotify() {
    const int r = BadBlockMgr::BadBlocksReadNotify();
    if (r != 0) return r;
    for (ULONG i = 0; i < MAX_SOCKET_NUM; ++i) BuildTable(i);
    // A partition's blocks stay inside it: an image block past End has no place there.
    return MapPartitions(kQmpReserveDut);
}

void BBMgr_NFC_GMPF_LinBBT::PageDataGet(ULONG blk, ULONG pg, DATA_MODE_E& mode, UCHAR** data,
                                         ImagePageInfo& info) {
    if (blk >= NumBlocksProgGet() || pg >= m_pages_per_blk)
        RaiseAt(ERR_OUT_OF_RANGE, __LINE__, __FILE_NAME__, NULL);
    mode = DATA_MODE_SAME;
    BadBlockMgr::PageDataGet(blk, pg, mode, data, info);
    // Blocks past the last partition's data are never programmed: no table page there.
    if (blk < m_tableStart || blk >= m_tableEnd || pg != 0) return;
    dbgprintf("\n Location of BBT is Block# %d; page %d\n", int(blk), int(pg));
    mode = DATA_MODE_PER_DUT;
    for (int i = 0; i < MAX_SOCKET_NUM; ++i) data[i] = m_table[i];
}

BB_SCHEME_REGISTER(BBMgr_NFC_GMPF_LinBBT, 0xA0, "Multi-Partition w NFC an BBT",
                   "..\\BBMgr_NFC_GMPF_LinBBT")
