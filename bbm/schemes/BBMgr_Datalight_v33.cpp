// FlashFX 3.3 header family: the template scheme "Datalight FlashFX Pro 3.3" (see
// BBMgr_Datalight_v33.h).
#include "BBMgr_Datalight_v33.h"

#include <cstdio>
#include <cstring>

#include "BBFlashField.h"
#include "BBHostMem.h"
#include "BBReserveWalk.h"
#include "Crc.h"
#include "EccDatalight.h"
#include "ErrorCodes.h"
#include "Kernel.h"

namespace {
const BBMgrDatalight_v33::Row kV33 = {24, 2, false, "BBMgrDatalight_v33: dtor\n"};
const UCHAR kSignature[8] = {'d', 'B', 'B', 'M', '5', '.', '0', '0'};
const ULONG kHeaderFlag = 0x10000000u;

const Crc& Crc32() {
    static const Crc crc(Crc::Params{32, 0x04C11DB7u, true, true, 0xFFFFFFFFu, 0xFFFFFFFFu});
    return crc;
}
}  // namespace

BBMgrDatalight_v33::BBMgrDatalight_v33(const BB_SCHEME_PARAMS& p, ULONG markOffset)
    : BBMgrDatalight_v33(p, markOffset, kV33) {}

BBMgrDatalight_v33::BBMgrDatalight_v33(const BB_SCHEME_PARAMS& p, ULONG markOffset, const Row& row)
    : BadBlockMgr(p, markOffset),
      m_header_bytes(0),
      m_header_buf(),
      m_page_buf(),
      m_ReservedAreaBlocks(0),
      m_serial_number(0),
      m_refused(),
      m_row(&row) {
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        m_HeaderPhyBlock[s] = m_dev_blocks - (row.teraRoles ? 1 : 2);
        m_HeaderPhyBlockNext[s] = m_dev_blocks - (row.teraRoles ? 2 : 1);
    }
}

BBMgrDatalight_v33::~BBMgrDatalight_v33() {
    dbgprintf("%s", m_row->dtorLine);
    FreeBuffers();
}

void BBMgrDatalight_v33::FreeBuffers() {
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        BBHostFree(m_flashapi_p, m_header_buf[s]);
        BBHostFree(m_flashapi_p, m_page_buf[s]);
    }
}

void BBMgrDatalight_v33::Initialize() {
    m_blk_bad_max = m_dev_blocks * m_row->per1024 / 1024;
    ULONG v = 0;
    if (m_flashapi_p->SpecialFeatureGet("BB: max allowed", &v) && v < m_dev_blocks) m_blk_bad_max = v;
    m_ReservedAreaBlocks = m_blk_bad_max + 2;
    m_serial_number = 0;
    m_flashapi_p->SpecialFeatureGet("Serial Number", &m_serial_number);
    if (!m_row->teraRoles)
        dbgprintf("m_blk_bad_max = 0x%X m_ReservedAreaBlocks = 0x%X\n", unsigned(m_blk_bad_max),
                  unsigned(m_ReservedAreaBlocks));
    dbgprintf("Serial Number = 0x%X\n", unsigned(m_serial_number));
    BadBlockMgr::Initialize();
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) m_refused[s] = 0;
    if (m_ReservedAreaBlocks > m_dev_blocks || m_img_blocks > m_dev_blocks || m_img_blocks < m_row->headerBack)
        BB_RAISEF(ERR_ALG_FAILED, "%u reserved blocks and %u image blocks do not fit the device of %u blocks",
                  unsigned(m_ReservedAreaBlocks), unsigned(m_img_blocks), unsigned(m_dev_blocks));

    m_header_bytes = 48 + 4 * m_ReservedAreaBlocks;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        if (m_header_buf[s] == NULL) m_header_buf[s] = BB_HOST_ALLOC(m_header_bytes + m_page_bytes, 0xFF);
        if (m_page_buf[s] == NULL) m_page_buf[s] = BB_HOST_ALLOC(m_page_bytes, 0xFF);
        std::memset(m_header_buf[s], 0xFF, m_header_bytes + m_page_bytes);
        std::memset(m_page_buf[s], 0xFF, m_page_bytes);
    }

    const ULONG header = HeaderLogical();
    char line[320];
    if (m_img_blocks < m_dev_blocks) {
        const int n = std::snprintf(line, sizeof line,
                                    "WARNNING!!!!Only #%d blocks had been supported by the algo while this chips has #%d "
                                    "blocks, Please note the block#%dth within your data file have to be empty, otherwise "
                                    "this BBM CANNOT work properly!\n",
                                    int(m_img_blocks), int(m_dev_blocks), int(header));
        MgrLogMsg(line, n);
    }
    const int n = std::snprintf(line, sizeof line,
                                "Please note the blocks from #%d to #%d of data file will be truncated as this is bad "
                                "block reserved area!\n",
                                int(m_dev_blocks - m_blk_bad_max), int(m_dev_blocks - 1));
    MgrLogMsg(line, n);
    for (ULONG b = m_dev_blocks; b-- > m_dev_blocks - m_blk_bad_max;)
        if (b < m_img_blocks && b != header) m_flashapi_p->BlockSelectSet(1, b, 0);
    m_flashapi_p->BlockSelectSet(1, header, 1);
    m_flashapi_p->BlockSelectCommit();
    m_flashapi_p->EvtLogPost("Please NOTE that LOAD FROM MASTER with this BBM might cannot work!\n");
}

int BBMgrDatalight_v33::BadBlocksReadNotify() {
    const int base = BadBlockMgr::BadBlocksReadNotify();
    if (base != 0) return base;
    const ULONG low = m_dev_blocks - m_blk_bad_max;  // the top M blocks: no image data
    char line[96];
    for (ULONG i = 0; i < MAX_SOCKET_NUM; ++i) {
        m_refused[i] = 0;
        const BadBlkTable* list = m_bad_list[i];
        const ULONG n = m_bad_listed[i];
        for (ULONG k = 0; k < n; ++k) m_bad_list[i][k].replacement = 0;
        // The two highest good blocks; the first above the top M's lowest, the second in them.
        ULONG first = BB_NO_BLOCK, second = BB_NO_BLOCK;
        BBReserveWalk top(list, n, m_dev_blocks - 1, low);
        const bool gotFirst = top.Next(&first) && first > low;
        const bool gotSecond = gotFirst && top.Next(&second);
        const char* miss = NULL;
        // Both schemes name the first search's block "Next" in this line, whichever role it has.
        if (!gotFirst) miss = "FAILED to found m_HeaderPhyBlockNext at dut%d";
        else if (!gotSecond) miss = "FAILED to found m_HeaderPhyBlock at dut%d";
        if (miss == NULL) {
            m_HeaderPhyBlock[i] = m_row->teraRoles ? first : second;
            m_HeaderPhyBlockNext[i] = m_row->teraRoles ? second : first;
            // Replacements, in list order, from the top down past the header blocks and the bad
            // blocks, never below the top M.
            ULONG cand = m_dev_blocks - 1;
            for (ULONG k = 0; k < n && miss == NULL; ++k) {
                const ULONG b = list[k].block;
                if (b > low) {
                    m_bad_list[i][k].replacement = b;
                    continue;
                }
                do {
                    --cand;
                } while (cand >= low && (cand == first || cand == second || BBListHas(list, n, cand)));
                if (cand < low || cand >= m_dev_blocks) {
                    std::snprintf(line, sizeof line, "FAILED to found a reserved block for block %d at dut%d", int(b),
                                  int(i));
                    m_flashapi_p->EvtLogPost(line);
                    miss = "";
                    break;
                }
                m_bad_list[i][k].replacement = cand;
            }
        }
        if (miss == NULL) continue;
        if (*miss != '\0') {
            std::snprintf(line, sizeof line, miss, int(i));
            m_flashapi_p->EvtLogPost(line);
        }
        m_refused[i] = 1;
        for (ULONG k = 0; k < n; ++k) m_bad_list[i][k].replacement = 0;
        if (m_flashapi_p->SocketFailReport(AlgorithmTypes::READ, UCHAR(1u << i), 0, 1) == 0) return 1;
    }
    return BMPBufferGenerate();
}

int BBMgrDatalight_v33::BMPBufferGenerate() {
    for (ULONG s = 0; s < MAX_SOCKET_NUM; ++s) {
        if (m_header_buf[s] == NULL) BB_RAISE(ERR_ALG_FAILED, "NO enough memory gotten\n");
        if (!m_refused[s]) HeaderWrite(s);
    }
    return 0;
}

void BBMgrDatalight_v33::HeaderWrite(ULONG s) {
    UCHAR* h = m_header_buf[s];
    const ULONG R = m_ReservedAreaBlocks;
    std::memset(h, 0xFF, m_header_bytes + m_page_bytes);
    std::memcpy(h, kSignature, sizeof kSignature);
    BBPut32LE(h + 8, m_serial_number);
    BBPut32LE(h + 12, 12);
    BBPut16LE(h + 16, m_pages_per_blk);
    UCHAR lg = 1;
    while (lg < 31 && (ULONG(1) << lg) < m_main_bytes) ++lg;
    h[18] = lg;
    h[19] = 0;
    BBPut16LE(h + 20, R);
    BBPut16LE(h + 22, 0);
    BBPut32LE(h + 24, m_dev_blocks - R);
    BBPut32LE(h + 28, R);
    BBPut32LE(h + 32, 1);
    BBPut32LE(h + 36, m_HeaderPhyBlockNext[s] & 0xFFFFFF);
    BBPut32LE(h + 40, 0);
    BBPut32LE(h + 44, 0);
    auto entry = [&](ULONG block, ULONG value) {
        const ULONG k = m_dev_blocks - 1 - block;
        if (block < m_dev_blocks && k < R) BBPut32LE(h + 48 + 4 * k, value);
    };
    for (ULONG k = 0; k < m_bad_listed[s]; ++k)
        if (m_bad_list[s][k].replacement != 0)
            entry(m_bad_list[s][k].replacement, m_bad_list[s][k].block & 0x0FFFFFFFu);
    entry(m_HeaderPhyBlock[s], (m_HeaderPhyBlock[s] & 0x0FFFFFFFu) | kHeaderFlag);
    entry(m_HeaderPhyBlockNext[s], (m_HeaderPhyBlockNext[s] & 0x0FFFFFFFu) | kHeaderFlag);
    BBPut32LE(h + 44, Crc32().Compute(h, m_header_bytes));
    if (m_dev_word_size == 2) BBMgr_SwapEndian(h, m_header_bytes, NULL, 16);
}

bool BBMgrDatalight_v33::HeaderPage(ULONG blk, ULONG page) const {
    return blk == HeaderLogical() && page <= m_header_bytes / m_main_bytes;
}

int BBMgrDatalight_v33::BlockNumTranslate(ULONG logical, ULONG* phys) {
    const bool header = logical == HeaderLogical();
    for (ULONG s = 0; s < MAX_SOCKET_NUM; ++s) {
        phys[s] = logical;
        if (m_refused[s]) {
            phys[s] = BB_NO_BLOCK;
        } else if (header) {
            phys[s] = m_HeaderPhyBlock[s];
        } else {
            for (ULONG k = 0; k < m_bad_listed[s]; ++k) {
                if (m_bad_list[s][k].block != logical) continue;
                const ULONG r = m_bad_list[s][k].replacement;
                // A bad block that stands for itself is never addressed.
                phys[s] = r != 0 && r != logical ? r : BB_NO_BLOCK;
                break;
            }
        }
    }
    if (header)
        dbgprintf("HEADER was programmed to phical block for [0~3]: #%d, #%d, #%d, #%d\n", int(phys[0]), int(phys[1]),
                  int(phys[2]), int(phys[3]));
    return 0;
}

int BBMgrDatalight_v33::GetPreProgBlock(ULONG index, ULONG* phys) {
    if (index != 0) return -1;
    BlockNumTranslate(HeaderLogical(), phys);
    return int(HeaderLogical());
}

void BBMgrDatalight_v33::PageDataGet(ULONG blk, ULONG page, DATA_MODE_E& mode, UCHAR** data,
                                     ImagePageInfo& info) {
    BadBlockMgr::PageDataGet(blk, page, mode, data, info);
    if (!HeaderPage(blk, page)) return;
    const UCHAR* image = data[0];
    mode = DATA_MODE_PER_DUT;
    for (ULONG s = 0; s < MAX_SOCKET_NUM; ++s) {
        if (m_refused[s] || m_page_buf[s] == NULL || m_header_buf[s] == NULL) {
            data[s] = NULL;
            continue;
        }
        std::memcpy(m_page_buf[s], image, m_page_bytes);
        std::memcpy(m_page_buf[s], m_header_buf[s] + page * m_main_bytes, m_main_bytes);
        data[s] = m_page_buf[s];
    }
}

void BBMgrDatalight_v33::SwCodesStore(UCHAR* page, ULONG from) const {
    for (ULONG j = 0; j < m_main_bytes / 512; ++j)
        NANDSwEccStore3(NANDCalcSwEcc(page + 512 * j, 512), page + m_main_bytes + from + 3 * j);
}

BB_SCHEME_REGISTER(BBMgrDatalight_v33, 0xce, "Datalight FlashFX Pro 3.3", "..\\BBMgr_Datalight_v33")
