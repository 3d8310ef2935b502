// "Brasquine Mode4 style": the table-block skip (see the header).
#include "BBMgr_MODE4.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "BBFlashField.h"
#include "ErrorCodes.h"
#include "Kernel.h"
#include "RegionSkip.h"

const char* const BBMgr_MODE4::m_spec_func_offset = "device blocks offset";
const BBMgr_MODE4::TableFormat BBMgr_MODE4::kMode4 = {"NAND128MMODE4", 1, 19, "BBMgr_MODE4: dtor\n"};

void BBMgr_MODE4::Initialize() {
    BadBlockMgr::Initialize();
    for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
        if (m_TablePage_p[i] == NULL) m_TablePage_p[i] = new (std::nothrow) UCHAR[m_page_bytes];
        if (m_TablePage_p[i] == NULL) BB_RAISE(ERR_ALG_FAILED, "Unable to allocate table page memory");
        std::memset(m_TablePage_p[i], 0xFF, m_page_bytes);
    }
    m_BlockOffset = 0;
    m_flashapi_p->SpecialFeatureGet(m_spec_func_offset, &m_BlockOffset);
}

// R = the smaller of the range and the device less O and X; the table block on top of it.
ULONG BBMgr_MODE4::NumBlocksReadGet() {
    const ULONG cut = m_BlockOffset + m_blk_bad_max;
    const ULONG room = m_dev_blocks > cut && cut >= m_BlockOffset ? m_dev_blocks - cut : 0;
    return m_img_blocks < room ? m_img_blocks : room;
}

ULONG BBMgr_MODE4::NumBlocksProgGet() { return NumBlocksReadGet() + (HasTable() ? 1 : 0); }

int BBMgr_MODE4::BlockNumTranslate(ULONG logical, ULONG* phys) {
    if (HasTable() && logical == TableBlock()) return BBMgr_Skip::BlockNumTranslate(0, phys, 0);
    return BBMgr_Skip::BlockNumTranslate(logical + m_BlockOffset + 1, phys, 0);
}

int BBMgr_MODE4::GetPreProgBlock(ULONG index, ULONG* phys) {
    (void)index;
    if (!HasTable()) return -1;
    BlockNumTranslate(TableBlock(), phys);
    return int(TableBlock());
}

void BBMgr_MODE4::PageDataGet(ULONG blk, ULONG pg, DATA_MODE_E& mode, UCHAR** data,
                              ImagePageInfo& info) {
    if (blk >= NumBlocksProgGet() || pg >= m_pages_per_blk) BB_RAISE(ERR_OUT_OF_RANGE, NULL);
    if (HasTable() && blk == TableBlock()) {
        mode = DATA_MODE_PER_DUT;
        for (int i = 0; i < MAX_SOCKET_NUM; ++i) data[i] = m_TablePage_p[i];
        return;
    }
    BadBlockMgr::PageDataGet(blk, pg, mode, data, info);
}

int BBMgr_MODE4::BadBlocksReadNotify() {
    const int r = BadBlockMgr::BadBlocksReadNotify();
    if (r != 0) return r;
    const TableFormat& f = m_format;
    const ULONG capacity = m_page_bytes > f.listOffset ? (m_page_bytes - f.listOffset) / 2 : 0;
    int result = 0;
    for (ULONG i = 0; i < MAX_SOCKET_NUM; ++i) {
        UCHAR* page = m_TablePage_p[i];
        std::memset(page, 0xFF, m_page_bytes);
        const ULONG n = m_bad_listed[i];
        if (n > capacity) {
            // Outside the format: the target would read a cut list as the whole one.
            char msg[100];
            std::snprintf(msg, sizeof msg, "%u bad blocks do not fit the table page on Skt%d",
                          unsigned(n), int(SocketNumChange(i + 1)));
            result |= regionskip::FailSocket(*this, i, msg);
            continue;
        }
        std::memcpy(page, f.signature, 14);  // the signature and its 0 byte
        if (f.countBytes == 1) {
            page[16] = UCHAR(n + 1);
            page[17] = page[18] = 0;
        } else {
            BBPut16LE(page + 16, n + 1);
            page[18] = page[19] = 0;
        }
        for (ULONG j = 0; j < n; ++j) BBPut16LE(page + f.listOffset + 2 * j, m_bad_list[i][j].block);
    }
    return result;
}

BBMgr_MODE4::~BBMgr_MODE4() {
    dbgprintf(m_format.dtorLine);
    for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
        delete[] m_TablePage_p[i];
        m_TablePage_p[i] = NULL;
    }
}

BB_SCHEME_REGISTER(BBMgr_MODE4, 0x35, "Brasquine Mode4 style", "..\\BBMgr_MODE4")
