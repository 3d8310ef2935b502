// Scheme base class: defaults and the services every scheme shares.
#include "BadBlockMgr.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ErrorCodes.h"
#include "Kernel.h"
#include "LM_Phapi.h"

namespace {
const char kFile[] = "BadBlockMgr.cpp";
}  // namespace

BadBlockMgr::BadBlockMgr(ULONG devBlocks, ULONG imgBlocks, ULONG pagesPerBlk, ULONG maxBad,
                         ULONG mainWords, ULONG spareWords, FlashProgAPI* api, UCHAR busWidth,
                         ULONG dieAreaStart, ULONG dieImgStart, ULONG dieAreaEnd,
                         ULONG dieImgEnd, ULONG devAreaSize, ULONG markOffset)
    : m_dev_blocks(devBlocks),
      m_img_blocks(imgBlocks),
      m_die_area_start(dieAreaStart),
      m_die_img_start(dieImgStart),
      m_dev_area_size(devAreaSize),
      m_die_area_end(dieAreaEnd),
      m_die_img_end(dieImgEnd),
      m_pages_per_blk(pagesPerBlk),
      m_main_words(mainWords),
      m_main_words2(mainWords),
      m_spare_words(spareWords),
      m_page_words(mainWords + spareWords),
      m_main_bytes(mainWords * busWidth / 8),
      m_spare_bytes(spareWords * busWidth / 8),
      m_page_bytes(ULONG(busWidth / 8) * (mainWords + spareWords)),
      m_page_bytes2(ULONG(busWidth / 8) * (mainWords + spareWords)),
      m_dev_word_size(busWidth / 8),
      m_bus_width(busWidth),
      m_spare_prog(0),
      m_blk_bad_max(maxBad),
      m_good_area_start(0),
      m_good_area_blocks(0),
      m_initialized(0),
      m_flashapi_p(api),
      m_bad_table(NULL),
      m_bbmark_offset(markOffset),
      m_post_count(0),
      m_list_capacity(0),
      m_cur_op(AlgorithmTypes::NO_OP),
      m_unit_file(m_unit_building) {
    for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
        m_bad_list[i] = NULL;
        m_bad_listed[i] = 0;
        m_bad_found[i] = 0;
    }
}

BadBlockMgr::BadBlockMgr(const BB_SCHEME_PARAMS& p, ULONG markOffset)
    : BadBlockMgr(p.dev_blocks, p.img_blocks, p.pages_per_blk, p.blk_bad_max, p.main_words,
                  p.spare_words, p.flashapi_p, p.bus_width, p.die_area_start, p.die_img_start,
                  p.die_area_end, p.die_img_end, p.dev_area_size, markOffset) {}

BadBlockMgr::~BadBlockMgr() {
    dbgprintf("BadBlockMgr: dtor\n");
    FreeLists();
    // The board layer must not keep pointing at a scheme that is gone.
    if (LM_Phapi::m_BBMgr_p == this) LM_Phapi::m_BBMgr_p = NULL;
}

void BadBlockMgr::FreeLists() {
    for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
        std::free(m_bad_list[i]);
        m_bad_list[i] = NULL;
    }
    std::free(m_bad_table);
    m_bad_table = NULL;
    m_list_capacity = 0;
}

void BadBlockMgr::Raise(UINT code, u16 line, const char* msg) {
    if (m_flashapi_p != NULL) m_flashapi_p->ExceptionThrow(code, line, kFile, msg);
    ExcErrorMsg(code, line, kFile, msg);
}

void BadBlockMgr::RaiseAt(UINT code, u16 line, const char* file, const char* msg) const {
    if (m_flashapi_p != NULL) m_flashapi_p->ExceptionThrow(code, line, file, msg);
    ExcErrorMsg(code, line, file, msg);
}

void BadBlockMgr::RaiseFmtAt(UINT code, u16 line, const char* file, const char* fmt, ...) const {
    char msg[256];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(msg, sizeof(msg), fmt, ap);
    va_end(ap);
    RaiseAt(code, line, file, msg);
}

// ---- slot 1 ------------------------------------------------------------------------------

void BadBlockMgr::Initialize() {
    ULONG start = 0;
    ULONG blocks = 0;
    m_flashapi_p->SpecialFeatureGet(m_spec_func_needed_good_blk_start, &start);
    m_flashapi_p->SpecialFeatureGet(m_spec_func_needed_good_blk_size, &blocks);
    // Compared without forming start + blocks: a sum that wraps must not make a huge
    // area look small and silently drop the requirement.
    if (start > m_dev_blocks || blocks > m_dev_blocks - start)
        Raise(ERR_ALG_FAILED, __LINE__, "NeededGoodBlock area exceeds device size.");
    m_good_area_start = start;
    m_good_area_blocks = blocks;

    m_spare_prog = 1;

    ULONG spare = 0;
    if (m_flashapi_p->SpecialFeatureGet(m_spec_func_spare_area_type, &spare)) {
        static const char* const kSpareNames[] = {"unused",          "enabled", "ecc",
                                                  "ecc linux",       "update ecc field",
                                                  "ecc imx31"};
        const char* name = spare < sizeof(kSpareNames) / sizeof(kSpareNames[0])
                               ? kSpareNames[spare]
                               : "unkonw option";
        char line[EVT_LOG_LINE_MAX + 1];
        std::snprintf(line, sizeof(line), "Spare Area settings = %s", name);
        m_flashapi_p->EvtLogPost(line);
        dbgprintf("Please note spare area will normally programmed even set as DISABLED "
                  "unless BBM has other handling\n");
    }
    dbgprintf("BadBlockMgr: _BB_DEBUG defined, parameterchecks are enabled\n");

    // A second Initialize (the algorithm re-initialises per job) starts from fresh lists.
    FreeLists();
    const u64 entries = u64(m_blk_bad_max) + 1;
    if (entries * sizeof(BadBlkTable) > u64(0x7FFFFFFF))
        Raise(ERR_ALG_FAILED, __LINE__, "BadBlockMgr: bad block maximum too large");
    for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
        m_bad_list[i] = static_cast<BadBlkTable*>(std::calloc(size_t(entries), sizeof(BadBlkTable)));
        m_bad_listed[i] = 0;
        m_bad_found[i] = 0;
    }
    m_bad_table = static_cast<ULONG*>(std::calloc(size_t(entries), sizeof(ULONG)));
    bool ok = m_bad_table != NULL;
    for (int i = 0; i < MAX_SOCKET_NUM; ++i) ok = ok && m_bad_list[i] != NULL;
    if (!ok) {
        FreeLists();
        Raise(ERR_ALG_FAILED, __LINE__, "BadBlockMgr: no memory for the bad block lists");
    }
    m_list_capacity = ULONG(entries);

    m_post_count = 0;
    m_initialized = 1;
    if (!LM_Phapi::m_initialized) theLM_Phapi.Initialize();
    LM_Phapi::m_BBMgr_p = this;
}

// ---- page words and page data --------------------------------------------------------------

ULONG BadBlockMgr::NumWordsProgPerPageGet(ULONG blk, ULONG page) {
    (void)blk;
    (void)page;
    return m_spare_prog ? m_main_words + m_spare_words : m_main_words;
}

ULONG BadBlockMgr::NumWordsReadPerPageGet(ULONG blk, ULONG page) {
    return NumWordsProgPerPageGet(blk, page);
}

void BadBlockMgr::BasePageDataGet(ULONG blk, ULONG page, DATA_MODE_E& mode, UCHAR** data,
                                  ImagePageInfo& info) {
    mode = DATA_MODE_SAME;
    const u64 pageBytes = m_page_bytes2;
    const u64 offset = (u64(blk) * m_pages_per_blk + page) * pageBytes;
    const u64 end = u64(m_img_blocks) * m_pages_per_blk * pageBytes;
    if (offset >= end) Raise(ERR_OUT_OF_RANGE, __LINE__, NULL);
    const ULONG nProg = NumBlocksProgGet();
    const ULONG nRead = NumBlocksReadGet();
    // A page number equal to the page count is past the block: refused, or it would hand
    // out page 0 of the next block.
    if ((blk > nProg && blk > nRead) || page >= m_pages_per_blk)
        Raise(ERR_OUT_OF_RANGE, __LINE__, NULL);
    if (info.beg_data_p == NULL || info.end_data_p == NULL || info.end_data_p < info.beg_data_p)
        Raise(ERR_OUT_OF_RANGE, __LINE__, NULL);
    // Position of the page inside the host's window, checked before a pointer is formed.
    const int64_t rel = int64_t(offset & 0xFFFFFFFFu) - int64_t(info.img_offset_lo);
    const int64_t windowBytes = int64_t(info.end_data_p - info.beg_data_p) + 1;
    if (rel < 0 || rel + int64_t(pageBytes) > windowBytes) Raise(ERR_OUT_OF_RANGE, __LINE__, NULL);
    UCHAR* p = info.beg_data_p + rel;
    for (int i = 0; i < MAX_SOCKET_NUM; ++i) data[i] = p;
}

void BadBlockMgr::PageDataGet(ULONG blk, ULONG page, DATA_MODE_E& mode, UCHAR** data,
                              ImagePageInfo& info) {
    BasePageDataGet(blk, page, mode, data, info);
}

void BadBlockMgr::PageDataGetRead(ULONG blk, ULONG page, UCHAR*& data, ImagePageInfo& info) {
    DATA_MODE_E mode;
    UCHAR* d[MAX_SOCKET_NUM];
    BasePageDataGet(blk, page, mode, d, info);
    data = d[0];
}

// ---- bad-block lists -----------------------------------------------------------------------

int BadBlockMgr::ReportBadBlock(USHORT dutMask, ULONG blk) {
    if (!m_initialized) Raise(ERR_INTERNAL, __LINE__, "not intialized");
    for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
        if (!(dutMask & (1u << i))) continue;
        if (m_bad_listed[i] <= m_blk_bad_max && m_bad_listed[i] < m_list_capacity) {
            m_bad_list[i][m_bad_listed[i]].block = blk;
            ++m_bad_listed[i];
        }
        ++m_bad_found[i];
    }
    return 0;
}

int BadBlockMgr::ReportBackBadBlock(UCHAR* perBlockDutMask) {
    (void)perBlockDutMask;
    return 0;
}

void BadBlockMgr::NewDevicesNotify() {
    if (!m_initialized) Raise(ERR_INTERNAL, __LINE__, "not intialized");
    for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
        std::memset(m_bad_list[i], 0, size_t(m_list_capacity) * sizeof(BadBlkTable));
        m_bad_listed[i] = 0;
        m_bad_found[i] = 0;
    }
}

int BadBlockMgr::BadBlocksReadNotify() { return BadListsCheck(true); }

int BadBlockMgr::BadListsCheck(bool blockZeroRule) {
    int result = 0;
    for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
        if (m_owner_accepts) {
            if (m_bad_listed[i] > m_blk_bad_max) m_bad_listed[i] = m_blk_bad_max;
            continue;
        }
        const int skt = int(SocketNumChange(ULONG(i) + 1));
        char msg[100];
        msg[0] = '\0';
        if (m_bad_listed[i] > m_blk_bad_max) {
            std::snprintf(msg, sizeof(msg), "To many bad blocks on Skt%d, need:%d blocks", skt,
                          int(m_bad_listed[i] + 1));
            m_bad_listed[i] = m_blk_bad_max;
        } else {
            for (ULONG k = 0; k < m_bad_listed[i] && k < m_list_capacity; ++k) {
                const ULONG b = m_bad_list[i][k].block;
                if (b == 0) {
                    if (!blockZeroRule) continue;
                    std::snprintf(msg, sizeof(msg), "Block 0 is bad on Skt%d", skt);
                    break;
                }
                if (b >= m_good_area_start && b - m_good_area_start < m_good_area_blocks) {
                    std::snprintf(msg, sizeof(msg),
                                  "Bad block in Required good block area on Skt%d", skt);
                    break;
                }
            }
        }
        if (msg[0] == '\0') continue;
        m_flashapi_p->EvtLogPost(msg);
        if (m_flashapi_p->SocketFailReport(AlgorithmTypes::READ, UCHAR(1u << i), 0, 1) == 0)
            result = 1;
    }
    return result;
}

void BadBlockMgr::NewImageDataNotify() {}

void BadBlockMgr::PostBadBlockInfo() {
    ++m_post_count;
    ULONG largest = 0;
    for (int i = 0; i < MAX_SOCKET_NUM; ++i)
        if (m_bad_listed[i] > largest) largest = m_bad_listed[i];
    const size_t bufLen = size_t(largest) * 8 + 60;
    char* msg = static_cast<char*>(std::malloc(bufLen));
    if (msg == NULL) Raise(ERR_ALG_FAILED, __LINE__, "BadBlockMgr: no memory for the report");
    const u16 active = ActiveDUTMaskGet();
    for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
        size_t n = std::snprintf(msg, bufLen, "Skt%d bad blocks= ",
                                 int(SocketNumChange(ULONG(i) + 1)));
        if (active & (1u << i)) {
            n += std::snprintf(msg + n, bufLen - n, "<%2d>", int(m_bad_found[i]));
            if (m_bad_found[i] > m_bad_listed[i])
                n += std::snprintf(msg + n, bufLen - n, " found(only %2d listed)",
                                   int(m_bad_listed[i]));
        } else {
            n += std::snprintf(msg + n, bufLen - n, "<disabled> ");
        }
        for (ULONG k = 0; k < m_bad_listed[i] && m_bad_list[i] != NULL; ++k) {
            if (!(std::strlen(msg) + 6 < bufLen)) {
                std::free(msg);
                ExcErrorMsg(ERR_INTERNAL, __LINE__, kFile,
                            "assert failed: strlen(msg)+6 < buf_len");
            }
            n += std::snprintf(msg + n, bufLen - n, " %d,", int(m_bad_list[i][k].block));
            if (n >= bufLen) n = bufLen - 1;
        }
        MgrLogMsg(msg, int(std::strlen(msg)));
    }
    std::free(msg);
}

void BadBlockMgr::MgrLogMsg(const char* text, int len) {
    if (text == NULL) return;
    // A non-positive length counts the whole text: the host takes no line over 85.
    const size_t limit = len > 0 ? size_t(len) : std::strlen(text);
    size_t total = 0;
    while (total < limit && text[total] != '\0') ++total;
    char piece[EVT_LOG_LINE_MAX + 1];
    size_t p = 0;
    do {
        size_t n = total - p;
        if (n > EVT_LOG_LINE_MAX) {
            // Cut after the last comma of the window; a window without one is cut hard.
            n = EVT_LOG_LINE_MAX;
            for (size_t c = p + EVT_LOG_LINE_MAX - 1; c > p; --c) {
                if (text[c] == ',') {
                    n = c - p + 1;
                    break;
                }
            }
        }
        std::memcpy(piece, text + p, n);
        piece[n] = '\0';
        m_flashapi_p->EvtLogPost(piece);
        p += n;
    } while (p < total);
}

int BadBlockMgr::GetBadBlockTable(ULONG nDUT, ULONG** out) {
    if (out == NULL) ExcErrorMsg(ERR_INTERNAL, __LINE__, kFile, "assert failed: pBBTable != NULL");
    if (nDUT >= MAX_SOCKET_NUM)
        ExcErrorMsg(ERR_INTERNAL, __LINE__, kFile, "assert failed: nDUT < MAX_SOCKET_NUM");
    if (!m_initialized) Raise(ERR_INTERNAL, __LINE__, "not intialized");
    std::memset(m_bad_table, 0, size_t(m_list_capacity) * sizeof(ULONG));
    for (ULONG k = 0; k < m_bad_listed[nDUT] && k < m_list_capacity; ++k)
        m_bad_table[k] = m_bad_list[nDUT][k].block;
    *out = m_bad_table;
    return int(m_bad_listed[nDUT]);
}

// ---- defaults without behaviour --------------------------------------------------------------

int BadBlockMgr::GetBlocksToMarkBad(int* counts, ULONG** lists, UCHAR* pageImage,
                                    int* pagesToMark) {
    (void)counts;
    (void)lists;
    (void)pageImage;
    (void)pagesToMark;
    return 2;
}

void BadBlockMgr::CleanUpGetBlocksToMarkBad(int* counts, ULONG** lists) {
    (void)counts;
    (void)lists;
}

int BadBlockMgr::FillBadBlocksWithZeros() { return 0; }
int BadBlockMgr::EraseBadBlockBeforeFillWithZeros() { return 0; }

int BadBlockMgr::GetPIValue(ULONG* value, ULONG index) {
    (void)value;
    (void)index;
    return 0;
}

// ---- translation ---------------------------------------------------------------------------

ULONG BadBlockMgr::SkipMap(ULONG dut, ULONG logical, ULONG start) const {
    const BadBlkTable* list = m_bad_list[dut];
    const ULONG listed = list != NULL ? m_bad_listed[dut] : 0;
    ULONG phys = logical;
    ULONG lo = start;
    for (;;) {
        const ULONG cur = phys;
        ULONG k = 0;
        for (ULONG j = 0; j < listed && j < m_list_capacity; ++j)
            if (list[j].block >= lo && list[j].block <= cur) ++k;
        if (k == 0) return cur;
        if (cur > 0xFFFFFFFFu - k) return 0xFFFFFFFFu;  // beyond any device
        phys = cur + k;
        lo = cur + 1;
    }
}

void BadBlockMgr::BlockNumTranslate_Skip(ULONG logical, ULONG* phys, ULONG start) {
    const u16 active = ActiveDUTMaskGet();
    for (ULONG i = 0; i < MAX_SOCKET_NUM; ++i) {
        phys[i] = SkipMap(i, logical, start);
        // An inactive socket keeps its out-of-range value.
        if (phys[i] >= m_dev_blocks && (active & (1u << i))) Raise(ERR_OUT_OF_RANGE, __LINE__, NULL);
    }
}

// ---- copy services -------------------------------------------------------------------------

void BadBlockMgr::BBMgr_SwapEndian(UCHAR* src, ULONG len, UCHAR* dst, UCHAR width) {
    if (dst == NULL) dst = src;
    if (src == NULL) Raise(ERR_ALG_FAILED, __LINE__, "wrong parameters 1\n");
    if (width == 0) width = UCHAR(8 * m_dev_word_size);
    if (len == 0) len = m_page_bytes2;
    switch (width) {
        case 8:
            if (dst != src) std::memmove(dst, src, len);
            break;
        case 16:
            if (len % 2) Raise(ERR_ALG_FAILED, __LINE__, "wrong parameters A\n");
            for (ULONG k = 0; k < len; k += 2) {
                const UCHAR a = src[k], b = src[k + 1];
                dst[k] = b;
                dst[k + 1] = a;
            }
            break;
        case 32:
            if (len % 4) Raise(ERR_ALG_FAILED, __LINE__, "wrong parameters A\n");
            for (ULONG k = 0; k < len; k += 4) {
                const UCHAR a = src[k], b = src[k + 1], c = src[k + 2], d = src[k + 3];
                dst[k] = d;
                dst[k + 1] = c;
                dst[k + 2] = b;
                dst[k + 3] = a;
            }
            break;
        default:
            Raise(ERR_ALG_FAILED, __LINE__, "wrong parameters 2\n");
    }
}

void BadBlockMgr::BBTable_Flexmemcpy(UCHAR* dst, UCHAR* src, ULONG n, UCHAR width) {
    if (width == 0) width = UCHAR(m_bus_width);
    if (n == 0) n = m_main_words + m_spare_words;
    if (dst == NULL || src == NULL) Raise(ERR_ALG_FAILED, __LINE__, "BBTable_Flexmemcpy Error\n");
    if (width == 16) {
        std::memmove(dst, src, size_t(n) * 2);
    } else if (width == 8) {
        for (ULONG k = 0; k < n; ++k) dst[k] = src[2 * k + 1];
    } else {
        Raise(ERR_ALG_FAILED, __LINE__, "BBTable_Flexmemcpy Error\n");
    }
}

// ---- settings and sizes -------------------------------------------------------------------

int BadBlockMgr::SFValueGetPrivate(const char* key, ULONG* value, USHORT line, const char* file) {
    const int found = m_flashapi_p->SpecialFeatureGet(key, value);
    if (!found) {
        char msg[160];
        std::snprintf(msg, sizeof(msg), "Missing parameter: %s", key);
        m_flashapi_p->ExceptionThrow(ERR_ALG_FAILED, line, file, msg);
    }
    return found;
}

ULONG BadBlockMgr::SFDataCopy(const char* key, UCHAR* dst, ULONG dstBytes) {
    UCHAR* data = NULL;
    const int len = m_flashapi_p->SpecialFeatureDataGet(key, &data);
    if (len <= 0 || data == NULL) return 0;
    const ULONG n = ULONG(len) < dstBytes ? ULONG(len) : dstBytes;
    if (dst != NULL && n > 0) std::memcpy(dst, data, n);
    m_flashapi_p->MemFree(data);
    return dst != NULL ? n : 0;
}

void BadBlockMgr::UserDataSizeCheck(ULONG maxBytes) {
    const char* text = m_flashapi_p->JobInfoStrGet(0x12);
    // Parsed in 64 bits and clamped, so both builds read a huge size the same way.
    unsigned long long parsed = text != NULL ? std::strtoull(text, NULL, 10) : 0;
    const ULONG size = parsed > 0xFFFFFFFFull ? 0xFFFFFFFFu : ULONG(parsed);
    const char* what = NULL;
    ULONG provided = 0, most = 0;
    const ULONG dieImg = m_die_img_end - m_die_img_start;
    const ULONG dieArea = m_die_area_end - m_die_area_start;
    if (m_dev_area_size == 0) {
        if (size > maxBytes) {
            what = "User data image size exceeds maximum available size";
            provided = size;
            most = maxBytes;
        }
    } else if (size > m_dev_area_size) {
        what = "Whole user data image size exceeds whole maximum available size on the devic";
        provided = size;
        most = m_dev_area_size;
    } else if (dieImg > dieArea) {
        what = "User data image size for the Die exceeds maximum available size on the Die";
        provided = dieImg;
        most = dieArea;
    } else if (dieArea > maxBytes) {
        what = "User data image size exceeds maximum available size on the Die for the "
               "requirement of the BadBlockScheme";
        provided = dieArea;
        most = maxBytes;
    }
    if (what == NULL) return;
    char msg[200];
    std::snprintf(msg, sizeof(msg), "%s (%u bytes provided, %u bytes max)", what,
                  unsigned(provided), unsigned(most));
    Raise(ERR_IMAGE_TOO_LARGE, __LINE__, msg);
}
