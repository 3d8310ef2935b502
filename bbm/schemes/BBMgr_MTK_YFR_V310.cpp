// MediaTek YFR layouts, image-described revision: "MTK YFR/GA7/DU4 Style V310". Unlike the
// settings-driven YFR schemes, the image describes itself: an IM header at image offset 0
// names a boot-region table, an image table (code images, then file-system images) and a
// control list of physical blocks in the order the target takes them. Per socket:
//   - logical block 0 is the marker block, on the socket's highest good block; its page 0
//     carries a text and an indicator by which a device programmed before is recognised
//     (page-check detection of the indicator at byte 512 of every block's page 0);
//   - boot region 0 maps from physical block 0 up, skipping bad blocks; later boot regions
//     and the code images take the control list's blocks in order (bad ones skipped); in
//     the first code image (the CBR blocks) a bad block keeps its position and is replaced
//     from behind the CBR area; an image flagged 0x40 puts its first block last;
//   - file-system regions map their data blocks through their own lists, replacing a bad
//     block with a good one of its group and patching the region's mapping table;
//   - every page goes out in the 528-byte sector layout; the pages rewritten per socket
//     (BRLYT, CBR, list, space, mapping-table and region-table pages) carry the 4-bit BCH
//     sector code.
// All u32 fields the pages carry are little-endian on the device's bus words (on a 16-bit
// bus the low half first, each half one bus word): the fields are written on the page with
// its byte pairs exchanged back into image order, then exchanged again.
//
// Image fields are outside input: counts, offsets, block numbers, positions and region
// fields are bounded before use; a bad one posts a line naming it and raises 553
// "IM File Error.\n". A socket whose bad blocks leave too few blocks is reported, not raised.
// Every page is a page of its own (sector layout), so the Turbo-Lane stream is never used.
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "BBFlashField.h"
#include "BBHostMem.h"
#include "BBMgr_Qualcomm.h"
#include "EccBchCodes.h"
#include "ErrorCodes.h"
#include "Kernel.h"
#include "MtkFmd5.h"
#include "MtkLayout.h"
#include "RegionSkip.h"
#include "SectorLayout.h"

namespace {

constexpr ULONG kNone = 0xFFFFFFFFu;
constexpr ULONG kImHeaderBytes = 48;
constexpr ULONG kSectorBytes = 528;

// Image flags.
constexpr ULONG FLAG_FIRST_FS = 0x04;
constexpr ULONG FLAG_UIMAGE = 0x10;
constexpr ULONG FLAG_BIMAGE = 0x80;
constexpr ULONG FLAG_MAPPING = 0x01;
constexpr ULONG FLAG_MAPPING_ROTATE = 0x40;
constexpr ULONG FLAG_MAPPING_PAGE1 = 0x20;

// Marker page and indicator checks.
const char kRemarkDefault[] = "REMARKED BLOCK";
constexpr ULONG kRemarkMax = 511;             // the text stays before the indicator
const ULONG BI_OFFSET[2] = {512, 512};        // indicator byte offset in page 0, per check
constexpr USHORT kErasedBI = 0xFFFF;
constexpr USHORT kMarkerBIDefault = 0x1234;
const char* const kKeyPattern = "MTK: Rmark pattern";
const char* const kKeyPatternBI = "MTK: Rmark pattern BI";

// An image table entry (tImage).
struct Entry {
    ULONG start, count, flags, reserved;
};

void SwapPairs(UCHAR* p, ULONG n) {
    for (ULONG i = 0; i + 1 < n; i += 2) {
        const UCHAR t = p[i];
        p[i] = p[i + 1];
        p[i + 1] = t;
    }
}

ULONG CeilDiv(ULONG a, ULONG b) { return ULONG((u64(a) + b - 1) / b); }

}  // namespace

class BBMgr_MTK_YFR_V310 : public BBMgr_Qualcomm {
public:
    using BBMgr_Qualcomm::BBMgr_Qualcomm;
    BB_SCHEME_CONSTRUCT(BBMgr_MTK_YFR_V310)

    // One region of a file-system image: its header, block list and, per socket, its
    // mapping table as the socket's pages carry it.
    struct Region {
        ULONG start;      // logical block where the region begins
        ULONG lead;       // w0: leading blocks, not programmed
        ULONG groups;     // w1: GroupNum
        ULONG entries;    // w2: PhysicalBlkNum
        ULONG data;       // w3: DataBlknum
        ULONG rvdStart;   // w5: RvdBlkStartAddr
        ULONG tableSize;  // w7: mapping-table bytes
        ULONG tBlocks;    // table blocks
        ULONG tPages;     // table pages
        ULONG* list;      // entries: (physical block << 8) | group
        UCHAR* table[MAX_SOCKET_NUM];
        ULONG Span() const { return lead + tBlocks + data; }
        ULONG FirstTable() const { return start + lead; }
    };

    // ---- 1 ---------------------------------------------------------------------------
    void Initialize() override {
        BadBlockMgr::Initialize();
        const ULONG dev = m_dev_blocks;
        if (m_ErasedChk == NULL) m_ErasedChk = BB_HOST_ALLOC(dev, 0);
        if (m_MarkerChk == NULL) m_MarkerChk = BB_HOST_ALLOC(dev, 0);
        m_GoodBI[0] = kErasedBI;
        m_GoodBI[1] = kMarkerBIDefault;
        m_InJob = m_ByIndicators = false;
        // A second Initialize reads the image afresh: what the last one read (and sized
        // by it) goes first.
        m_Ready = false;
        ReleaseImageTables();
        DisableBlocks(0, NumBlocksProgGet());

        ULONG w[kImHeaderBytes / 4];
        GetImageData(0, reinterpret_cast<UCHAR*>(w), kImHeaderBytes, true, true, true, "IM header");
        const ULONG pageSize = w[0] & 0xFFFF, blockKiB = w[0] >> 16;
        const ULONG ioWidth = w[2] & 0xFF, featureSet = w[2] >> 8;
        const ULONG fdmVer = w[3] & 0xFFFF, eccVer = w[3] >> 16, imexVer = w[4];
        dbgprintf("BBMgr_MTK_YFR_V310::Initialize() pageSize %d fdmVer %d \n", int(pageSize),
                  int(fdmVer));
        if (featureSet != 0 || fdmVer != 0x0500 || eccVer != 3 || imexVer != 1) {
            dbgprintf("IM File is not supported. FeatureSet 0x%X FDMVer 0x%X ECCVer 0x%X IMEXVer 0x%X\n",
                      unsigned(featureSet), unsigned(fdmVer), unsigned(eccVer), unsigned(imexVer));
            BB_RAISE(ERR_ALG_FAILED, "IM File is not supported");
        }
        if (blockKiB != ((m_pages_per_blk * m_main_bytes) >> 10) || pageSize != m_main_bytes ||
            ioWidth != m_bus_width) {
            dbgprintf("IM File is unmatch with device. blockSize 0x%X pageSize 0x%X ioWidth 0x%X\n",
                      unsigned(blockKiB), unsigned(pageSize), unsigned(ioWidth));
            BB_RAISE(ERR_ALG_FAILED, "IM File is unmatch with device");
        }
        // The built pages need their fields inside the main area.
        if (m_main_bytes < 272) ImError("page", 0, "main bytes", m_main_bytes);

        m_BootCnt = w[11] & 0xFFFF;
        m_ImageCnt = w[11] >> 16;
        ReadTable(m_Boot, w[8], m_BootCnt, "boot-region table");
        ReadTable(m_Image, w[9], m_ImageCnt, "image table");
        CheckEntries("boot-region table", m_Boot, m_BootCnt);
        CheckEntries("image table", m_Image, m_ImageCnt);
        // The BRLYT start is boot record 1's first page; its page holds 20-byte records.
        if (m_BootCnt < 2) ImError("boot-region table", 0, "count", m_BootCnt);
        if (u64(20) * (m_BootCnt - 1) + 16 > m_main_bytes)
            ImError("boot-region table", 0, "count", m_BootCnt);

        m_codeImageCnt = m_ImageCnt;
        for (ULONG i = 0; i < m_ImageCnt; ++i)
            if (Img(i).flags & FLAG_FIRST_FS) {
                m_codeImageCnt = i;
                break;
            }
        m_fsImageCnt = m_ImageCnt - m_codeImageCnt;
        dbgprintf("BBMgr_MTK_YFR_V310::Initialize() m_codeImageCnt %d m_fsImageCnt %d \n",
                  int(m_codeImageCnt), int(m_fsImageCnt));
        if (m_codeImageCnt > 0 && u64(16) * (m_codeImageCnt - 1) + 44 > m_main_bytes)
            ImError("image table", 0, "code images", m_codeImageCnt);
        // The CBR image's extent is known once its page is read (InitCodeData): here its
        // first block, which holds that page.
        for (ULONG k = 0; k < m_BootCnt; ++k) CheckImageReaches("boot-region table", k, Boot(k).start, Boot(k).count);
        for (ULONG k = 0; k < m_ImageCnt; ++k)
            CheckImageReaches("image table", k, Img(k).start, k == 0 && m_codeImageCnt > 0 ? 1 : Img(k).count);

        ULONG size = 0;
        GetImageData(w[10], reinterpret_cast<UCHAR*>(&size), 4, true, true, true, "control list");
        dbgprintf("BBMgr_MTK_YFR_V310::Initialize() m_ctrlInfo.size %d \n", int(size));
        if (size > dev) ImError("control list", 0, "size", size);
        m_PhyBlkIdx = reinterpret_cast<ULONG*>(BB_HOST_ALLOC(4 * (size ? size : 1), 0));
        GetImageData(w[10] + 4, reinterpret_cast<UCHAR*>(m_PhyBlkIdx), 4 * size, true, true, true, "control list");
        m_CtrlSize = size;
        for (ULONG i = 0; i < size; ++i)
            if (m_PhyBlkIdx[i] >= dev) ImError("control list", i, "block", m_PhyBlkIdx[i]);
        if (size > 461)
            dbgprintf("BBMgr_MTK_YFR_V310::Initialize() m_ctrlInfo.phyBlkIdx[0] 0x%X m_ctrlInfo.phyBlkIdx[461] 0x%X \n",
                      unsigned(m_PhyBlkIdx[0]), unsigned(m_PhyBlkIdx[461]));
        else
            dbgprintf("BBMgr_MTK_YFR_V310::Initialize() m_ctrlInfo.phyBlkIdx[0] 0x%X m_ctrlInfo.phyBlkIdx[%d] 0x%X \n",
                      unsigned(m_PhyBlkIdx[0]), int(size - 1), unsigned(m_PhyBlkIdx[size - 1]));

        if (m_codeImageCnt > 0) {
            InitCodeData(m_codeImageCnt);
            CheckImageReaches("image table", 0, Img(0).start, Img(0).count);
        }
        if (m_fsImageCnt > 0) InitFSData(m_fsImageCnt);

        const ULONG P = m_page_bytes;
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
            if (m_BlockMap[s] == NULL) m_BlockMap[s] = reinterpret_cast<ULONG*>(BB_HOST_ALLOC(4 * dev, 0xFF));
            if (m_PosMap[s] == NULL) m_PosMap[s] = reinterpret_cast<ULONG*>(BB_HOST_ALLOC(4 * dev, 0xFF));
            if (m_PageBuf[s] == NULL) m_PageBuf[s] = BB_HOST_ALLOC(P, 0xFF);
            if (m_BadFlag[s] == NULL) m_BadFlag[s] = BB_HOST_ALLOC(dev, 0);
            if (m_BootRec[s] == NULL) m_BootRec[s] = reinterpret_cast<ULONG*>(BB_HOST_ALLOC(12 * m_BootCnt, 0));
            if (m_CodeRec[s] == NULL)
                m_CodeRec[s] = reinterpret_cast<ULONG*>(
                    BB_HOST_ALLOC(12 * (m_codeImageCnt ? m_codeImageCnt : 1), 0));
            if (m_TableBytes[s] == NULL) m_TableBytes[s] = reinterpret_cast<ULONG*>(BB_HOST_ALLOC(4 * dev, 0));
        }

        for (ULONG k = 0; k < m_BootCnt; ++k) EnableBlocks(Boot(k).start, Boot(k).start + Boot(k).count);
        for (ULONG k = 0; k < m_codeImageCnt; ++k) EnableBlocks(Img(k).start, Img(k).start + Img(k).count);
        if (m_flashapi_p->BlockSelectGet(1, 0) != 0) BB_RAISE(ERR_ALG_FAILED, "DummyBlk shouldn't be programmed!");
        EnableBlocks(0, 1);
        m_flashapi_p->BlockSelectCommit();

        if (m_Scratch == NULL) m_Scratch = BB_HOST_ALLOC(P, 0xFF);
        if (m_ImgSect == NULL) m_ImgSect = BB_HOST_ALLOC(P, 0xFF);
        RemarkSettings();
        m_Ready = true;
    }

    // ---- 2, 3, 4 ----------------------------------------------------------------------
    int BlockNumTranslate(ULONG logical, ULONG* phys) override {
        bool unused = false;
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
            const ULONG v = (m_BlockMap[s] != NULL && logical < m_dev_blocks) ? m_BlockMap[s][logical] : kNone;
            // An unmapped block goes nowhere: the device's last block may be the marker.
            phys[s] = v;
            unused |= v == kNone;
        }
        if (unused) dbgprintf("unused %d blk has called\n", int(logical));
        return 0;
    }
    ULONG NumBlocksProgGet() override { return m_dev_blocks > m_blk_bad_max ? m_dev_blocks - m_blk_bad_max : 0; }
    ULONG NumBlocksReadGet() override { return NumBlocksProgGet(); }

    // ---- 7 ----------------------------------------------------------------------------
    void PageDataGet(ULONG blk, ULONG page, DATA_MODE_E& mode, UCHAR** data,
                     ImagePageInfo& info) override {
        BadBlockMgr::PageDataGet(blk, page, mode, data, info);
        mode = DATA_MODE_SAME;
        const UCHAR* image = data[0];
        if (blk >= m_dev_blocks || !m_Ready) return;
        UCHAR* out[MAX_SOCKET_NUM] = {};
        bool perDut = false;
        if (blk == 0) {
            MarkerPage(page, m_ImgSect);
            for (int s = 0; s < MAX_SOCKET_NUM; ++s) out[s] = Mapped(s, 0) ? m_ImgSect : NULL;
        } else {
            bool converted = false;
            for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
                if (!Mapped(s, blk)) continue;
                if (BuildPage(s, blk, page, image)) {
                    FinishBuiltPage(s);
                    out[s] = m_PageBuf[s];
                    perDut = true;
                    continue;
                }
                if (!converted) {
                    ToSectors(m_ImgSect, image);
                    converted = true;
                }
                out[s] = m_ImgSect;
            }
        }
        // One page for every socket unless a socket has its own or none.
        UCHAR* common = NULL;
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
            if (!regionskip::Active(ULONG(s))) continue;
            if (out[s] == NULL) perDut = true;
            else common = out[s];
        }
        if (perDut) {
            mode = DATA_MODE_PER_DUT;
            for (int s = 0; s < MAX_SOCKET_NUM; ++s) data[s] = out[s];
        } else {
            for (int s = 0; s < MAX_SOCKET_NUM; ++s) data[s] = common;
        }
    }

    // ---- 11, 12 -----------------------------------------------------------------------
    void NewDevicesNotify() override {
        BadBlockMgr::NewDevicesNotify();
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) ResetSocket(s);
    }

    int BadBlocksReadNotify() override {
        m_InJob = true;  // the next scan, before the clean-up, is the job's closing re-check
        const int r = BadBlockMgr::BadBlocksReadNotify();
        if (r != 0) return r;
        if (!m_Ready) return 0;  // nothing read from the image: nothing mapped
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
            if (!regionskip::Active(ULONG(s)) || m_BlockMap[s] == NULL) continue;
            ResetSocket(s);
            for (ULONG j = 0; j < m_bad_listed[s] && j < m_list_capacity; ++j)
                if (m_bad_list[s][j].block < m_dev_blocks) m_BadFlag[s][m_bad_list[s][j].block] = 1;
            ULONG* map = m_BlockMap[s];
            if (!MakeLastGoodBlockTable(s, map) || !MakeBootRemapTable(s, map) ||
                !MakeCodeRemapTable(s, map) || !MakeFSRemapTable(s, map))
                return 1;
        }
        return 0;
    }

    // ---- 17 ---------------------------------------------------------------------------
    void CleanUpGetBlocksToMarkBad(int* counts, ULONG** lists) override {
        BBMgr_Qualcomm::CleanUpGetBlocksToMarkBad(counts, lists);
        m_InJob = false;
    }

    // ---- 28, 30, 31, 32, 36 -------------------------------------------------------------
    int BB_QueryStyle() override { return BBMARK_PAGECHECK; }
    int BB_MarkGetNumPages(int blk) override {
        (void)blk;
        return 2;
    }
    int BB_MarkQueryPage(int idx, int blk, int& page, USHORT* data, USHORT* mask) override {
        (void)blk;
        page = idx / 2;
        const int k = idx % 2;
        if (m_dev_word_size != 1 && m_dev_word_size != 2) BB_RAISE(ERR_ALG_FAILED, "Unsupported data width");
        const ULONG w = BI_OFFSET[k] / m_dev_word_size;
        // Words not named are not compared.
        for (ULONG i = 0; i < m_page_words; ++i) data[i] = mask[i] = 0xFFFF;
        if (m_dev_word_size == 1) {
            if (w + 1 >= m_page_words) return 0;
            data[w] = USHORT(m_GoodBI[k] & 0xFF);
            data[w + 1] = USHORT(m_GoodBI[k] >> 8);
            mask[w] = mask[w + 1] = 0xFF00;
        } else {
            if (w >= m_page_words) return 0;
            data[w] = m_GoodBI[k];
            mask[w] = 0;
        }
        return 0;
    }
    USHORT BB_MarkAnalyzePageResult(int idx, int blk, USHORT* result) override {
        if (blk < 0 || ULONG(blk) >= m_dev_blocks) BB_RAISE(ERR_ALG_FAILED, "Parament Error");
        const int k = idx % 2;
        if (m_dev_word_size != 1 && m_dev_word_size != 2) BB_RAISE(ERR_ALG_FAILED, "Unsupported data width");
        const ULONG w = BI_OFFSET[k] / m_dev_word_size;
        USHORT r;
        if (m_dev_word_size == 1)
            r = w + 1 < m_page_words ? USHORT(result[w] & result[w + 1]) : 0;
        else
            r = w < m_page_words ? result[w] : 0;
        UCHAR* chk = k == 0 ? m_ErasedChk : m_MarkerChk;
        if (chk != NULL) chk[blk] = UCHAR(r & 0xFF);
        return r;
    }
    // The re-check that closes a job (power-down) reads the devices the way the job's
    // power-up did: the devices now carry this job's marker, so the walk would see fresh
    // devices as programmed ones (and factory-bad blocks without an indicator as good).
    // After a power-up by the factory marks it answers 0, so the marks are read again
    // (the job's own bytes at the mark positions are the algorithm's to tell); after one by
    // the indicators it answers with the indicators, whatever the walk meets, since the mark
    // positions of these devices hold data. Mixing is refused when devices come in, never
    // at the end of the job that programmed them.
    int BB_GetBadBlockInfo(UCHAR* perBlockDutMask) override {
        enum { UNVISITED, FRESH, REPROGRAMMED };
        int state[MAX_SOCKET_NUM] = {UNVISITED, UNVISITED, UNVISITED, UNVISITED};
        bool failed = false;
        if (m_ErasedChk == NULL || m_MarkerChk == NULL) return 0;
        const bool closing = m_InJob;
        if (closing && !m_ByIndicators) return 0;
        for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
            const int socket = 4 - i;
            if (m_flashapi_p->SocketActiveGet(socket) != 1) {
                dbgprintf("Socket %d is not active !\n", socket);
                continue;
            }
            const UCHAR bit = UCHAR(1u << i);
            bool stopped = false;
            for (ULONG b = m_dev_blocks; b-- > 0;) {
                if (!(m_ErasedChk[b] & bit)) {  // erased indicator: no marker above here
                    state[i] = FRESH;
                    failed = true;
                    stopped = true;
                    break;
                }
                if (!(m_MarkerChk[b] & bit)) {  // the marker block
                    m_ErasedChk[b] = UCHAR(m_ErasedChk[b] & ~bit);
                    state[i] = REPROGRAMMED;
                    stopped = true;
                    break;
                }
            }
            if (!stopped) {
                char line[96];
                std::snprintf(line, sizeof line,
                              "BBMgr_MTK_YFR_V310::BB_GetBadBlockInfo BI != 0xFFFF && BI != 0x1234 on socket %d\n",
                              socket);
                MgrLogMsg(line, int(std::strlen(line)));
                failed = true;
            }
        }
        if (closing) {
            if (perBlockDutMask != NULL) std::memcpy(perBlockDutMask, m_ErasedChk, m_dev_blocks);
            return 1;
        }
        m_ByIndicators = !failed;
        if (!failed && perBlockDutMask != NULL) std::memcpy(perBlockDutMask, m_ErasedChk, m_dev_blocks);
        bool fresh = false;
        UCHAR again = 0;
        for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
            if (m_flashapi_p->SocketActiveGet(4 - i) != 1) continue;
            if (state[i] == UNVISITED) dbgprintf("we are exception here,Exception of disable re-program socket %d\n", i);
            if (state[i] == FRESH) fresh = true;
            if (state[i] == REPROGRAMMED) again = UCHAR(again | (1u << i));
        }
        if (fresh && again != 0) {
            char line[64];
            std::snprintf(line, sizeof line, "BYTE %d will to disable re-program ones\n", int(again));
            m_flashapi_p->EvtLogPost(line);
            if (m_flashapi_p->SocketFailReport(AlgorithmTypes::PROGRAM, again, 0, 1) == 0) dbgprintf("Exception\n ");
        }
        return failed ? 0 : 1;
    }

    // ---- 43 ---------------------------------------------------------------------------
    ~BBMgr_MTK_YFR_V310() override {
        FlashProgAPI* api = m_flashapi_p;
        BBHostFree(api, m_ErasedChk);
        BBHostFree(api, m_MarkerChk);
        BBHostFree(api, m_Pattern);
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
            BBHostFree(api, m_BlockMap[s]);
            BBHostFree(api, m_PosMap[s]);
            BBHostFree(api, m_BadFlag[s]);
            BBHostFree(api, m_PageBuf[s]);
            BBHostFree(api, m_TableBytes[s]);
        }
        BBHostFree(api, m_Scratch);
        BBHostFree(api, m_ImgSect);
        ReleaseImageTables();
    }

private:
    // What Initialize reads from the image and the records sized by it.
    void ReleaseImageTables() {
        FlashProgAPI* api = m_flashapi_p;
        BBHostFree(api, m_Boot);
        BBHostFree(api, m_Image);
        BBHostFree(api, m_PhyBlkIdx);
        if (m_Region != NULL) {
            for (ULONG r = 0; r < m_RegionCnt; ++r) {
                BBHostFree(api, m_Region[r].list);
                for (int s = 0; s < MAX_SOCKET_NUM; ++s) BBHostFree(api, m_Region[r].table[s]);
            }
        }
        BBHostFree(api, m_Region);
        BBHostFree(api, m_RegionsOf);
        m_RegionCnt = 0;
        m_BootCnt = m_ImageCnt = m_codeImageCnt = m_fsImageCnt = m_CtrlSize = 0;
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
            BBHostFree(api, m_BootRec[s]);
            BBHostFree(api, m_CodeRec[s]);
        }
    }

    // ---- image access -------------------------------------------------------------------
    // `what` names the item in the event-log line of a short host answer.
    void GetImageData(ULONG offset, UCHAR* buf, ULONG size, bool mainOnly, bool swap32, bool swap16,
                      const char* what) {
        const u64 devBytes = u64(m_dev_blocks) * m_pages_per_blk * m_page_bytes;
        if (u64(offset) >= devBytes || buf == NULL || size == 0) {
            dbgprintf("offset %d pbuf 0x%X size %d\n", int(offset), unsigned(reinterpret_cast<uintptr_t>(buf)),
                      int(size));
            BB_RAISE(ERR_ALG_FAILED, "Invalid parameter for GetImageData.\n");
        }
        const ULONG P = m_page_bytes, M = m_main_bytes;
        ImageBufDest d;
        if (!mainOnly) {
            d.buf = buf;
            if (m_flashapi_p->ImageBufGet(offset, &d, size) != size) NotInImage(what, offset, size);
        } else {
            u64 off = offset;
            ULONG got = 0;
            while (got < size) {
                if (off >= devBytes) NotInImage(what, offset, size);
                const ULONG col = ULONG(off % P);
                if (col < M) {
                    const ULONG n = (M - col) < (size - got) ? (M - col) : (size - got);
                    d.buf = buf + got;
                    if (m_flashapi_p->ImageBufGet(ULONG(off), &d, n) != n) NotInImage(what, offset, size);
                    got += n;
                }
                off = (off / P + 1) * P;
            }
        }
        if (swap16 && m_dev_word_size == 2) SwapPairs(buf, size);
        if (swap32)
            for (ULONG i = 0; i + 4 <= size; i += 4) {
                const ULONG v = BBGet32LE(buf + i);
                std::memcpy(buf + i, &v, 4);
            }
    }

    [[noreturn]] void NotInImage(const char* what, ULONG offset, ULONG size) {
        char line[96];
        std::snprintf(line, sizeof line, "IM File: %s (%u bytes at %u) is not in the image", what,
                      unsigned(size), unsigned(offset));
        m_flashapi_p->EvtLogPost(line);
        BB_RAISE(ERR_ALG_FAILED, "Size unmatch.\n");
    }

    // Every block a table entry names is an image block the target is pointed to, and the
    // host's windows end with its image: an entry reaching past the image is refused here,
    // or the job would pass with those blocks erased. No size from the host: not checked.
    void CheckImageReaches(const char* table, ULONG entry, ULONG start, ULONG count) {
        const ULONG blocks = mtkfs::ImageBlocks(*this);
        if (blocks == mtkfs::kNoBlock || count == 0 || u64(start) + count <= blocks) return;
        BB_RAISEF(ERR_ALG_FAILED, "IM File: the image ends at block %u, before %s entry %u (blocks %u to %u).",
                  unsigned(blocks), table, unsigned(entry), unsigned(start), unsigned(start + count - 1));
    }

    // A table of count 16-byte entries at the image offset, as native words.
    // Stored before the read, so that a refusal leaves nothing unowned.
    void ReadTable(ULONG*& t, ULONG offset, ULONG count, const char* what) {
        t = reinterpret_cast<ULONG*>(BB_HOST_ALLOC(16 * (count ? count : 1), 0));
        GetImageData(offset, reinterpret_cast<UCHAR*>(t), 16 * count, true, true, true, what);
    }

    [[noreturn]] void ImFail(const char* why) {
        MgrLogMsg(why, int(std::strlen(why)));
        BB_RAISE(ERR_ALG_FAILED, "IM File Error.\n");
    }

    [[noreturn]] void ImError(const char* table, ULONG entry, const char* field, ULONG value) {
        char line[96];
        std::snprintf(line, sizeof line, "IM File: %s entry %u %s %u (0x%X)", table, unsigned(entry), field,
                      unsigned(value), unsigned(value));
        m_flashapi_p->EvtLogPost(line);
        BB_RAISE(ERR_ALG_FAILED, "IM File Error.\n");
    }

    // Every entry's blocks below the translated range; reserved spans within the device.
    void CheckEntries(const char* table, const ULONG* t, ULONG count) {
        const ULONG end = NumBlocksProgGet();
        for (ULONG i = 0; i < count; ++i) {
            const ULONG st = t[4 * i], n = t[4 * i + 1];
            if (st >= end) ImError(table, i, "start block", st);
            if (!regionskip::Fits(st, n, end)) ImError(table, i, "block count", n);
            if (t[4 * i + 3] > m_dev_blocks) ImError(table, i, "reserved blocks", t[4 * i + 3]);
        }
    }

    Entry Boot(ULONG k) const { return Entry{m_Boot[4 * k], m_Boot[4 * k + 1], m_Boot[4 * k + 2], m_Boot[4 * k + 3]}; }
    Entry Img(ULONG k) const {
        return Entry{m_Image[4 * k], m_Image[4 * k + 1], m_Image[4 * k + 2], m_Image[4 * k + 3]};
    }

    void DisableBlocks(ULONG from, ULONG to) {
        for (ULONG b = from; b < to; ++b) m_flashapi_p->BlockSelectSet(1, b, 0);
    }
    void EnableBlocks(ULONG from, ULONG to) {
        for (ULONG b = from; b < to; ++b) m_flashapi_p->BlockSelectSet(1, b, 1);
    }

    void InitCodeData(ULONG count) {
        m_UImage = -1;
        const bool lastB = (Img(count - 1).flags & FLAG_BIMAGE) != 0;
        for (ULONG i = 0; i < count; ++i) {
            const ULONG f = Img(i).flags;
            if ((f & FLAG_BIMAGE) && i != count - 1) BB_RAISE(ERR_ALG_FAILED, "B-Image is not the last code image");
            if (f & FLAG_UIMAGE) {
                if (!lastB) BB_RAISE(ERR_ALG_FAILED, "U-Image is not the last code image");
                m_UImage = int(i);
            }
        }
        m_normalCBRBlockCount = 0xFFFFFFFFu;
        const u64 at = u64(Img(0).start) * m_pages_per_blk * m_page_bytes + 20;
        if (at > 0xFFFFFFFFull) ImError("image table", 0, "start block", Img(0).start);
        ULONG cbr = 0;
        GetImageData(ULONG(at), reinterpret_cast<UCHAR*>(&cbr), 4, true, true, true, "CBR page");
        m_normalCBRBlockCount = cbr;
        dbgprintf("BBMgr_MTK_YFR_V310::InitCodeData() m_normalCBRBlockCount %d\n", int(cbr));
        if (Img(0).count == 0 || cbr == 0) BB_RAISE(ERR_ALG_FAILED, "Invalid mImage[0] blocks");
        // The CBR image covers twice its block count; its own count becomes the reserve.
        if (!regionskip::Fits(Img(0).start, cbr, NumBlocksProgGet()) ||
            !regionskip::Fits(Img(0).start, 2 * cbr, NumBlocksProgGet()))
            ImError("CBR page", 0, "block count", cbr);
        m_Image[3] = m_Image[1];
        m_Image[1] = 2 * cbr;
    }

    // The region at image block h of a file-system image ending before block end: its
    // header (and, with entries, its list), checked; the table patches of a replacement
    // must land inside the region's table pages.
    void ReadRegion(Region& r, ULONG index, ULONG h, ULONG end, bool entries) {
        char why[120];
        mtkfmd5::RegionHeader hd;
        // The table blocks come from w7: decode, then check with them.
        ULONG at = 0;
        UCHAR raw[mtkfmd5::kHeaderBytes];
        if (!mtkfmd5::BlockOffset(*this, h, &at)) ImError("region header", index, "block", h);
        if (!mtkfmd5::ImageRead(*this, at, raw, sizeof raw, "FMD5 region header", why, sizeof why)) ImFail(why);
        mtkfmd5::HeaderDecode(raw, &hd);
        r.start = h;
        r.lead = hd.X;
        r.groups = hd.GroupNum;
        r.entries = hd.PhysicalBlkNum;
        r.data = hd.DataBlknum;
        r.rvdStart = hd.RvdBlkStartAddr;
        r.tableSize = hd.TableBytes;
        r.tBlocks = mtkfmd5::TableBlocksOf(*this, hd);
        r.tPages = CeilDiv(r.tableSize, m_main_bytes);
        if (!mtkfmd5::HeaderCheck(*this, hd, index, h, end, r.tBlocks, why, sizeof why)) ImFail(why);
        // Data block k's value at table byte 2k, group t's at w7 - 16 + 2t.
        if (r.tableSize < 16 || u64(2) * r.data > r.tableSize) ImError("region header", index, "mapping-table size", r.tableSize);
        if (!entries) return;
        r.list = reinterpret_cast<ULONG*>(BB_HOST_ALLOC(4 * r.entries, 0));
        if (!mtkfmd5::EntriesRead(*this, h, index, hd, r.list, why, sizeof why)) ImFail(why);
        for (ULONG j = 0; j < r.entries; ++j) {
            const ULONG g = mtkfmd5::EntryGroup(r.list[j]);
            if (r.tableSize - 16 + 2 * g + 2 > r.tPages * m_main_bytes) ImError("region list", j, "group", g);
        }
    }

    void InitFSData(ULONG count) {
        dbgprintf("BBMgr_MTK_YFR_V310::InitFSData() Start\n");
        if (count == 0 || m_fsImageCnt == 0) BB_RAISE(ERR_ALG_FAILED, "There is no need to make FS.\n");
        if (m_RegionsOf == NULL) m_RegionsOf = reinterpret_cast<ULONG*>(BB_HOST_ALLOC(4 * count, 0));
        // First the regions and the selection: each region from its own start, past its
        // leading blocks (the map and the page lookup measure them the same way).
        ULONG total = 0;
        for (ULONG i = 0; i < count; ++i) {
            const Entry e = Img(m_codeImageCnt + i);
            ULONG h = e.start, n = 0;
            const ULONG end = e.start + e.count;
            while (h < end) {
                Region r = {};
                ReadRegion(r, total + n, h, end, false);
                EnableBlocks(r.FirstTable(), h + r.Span());
                h += r.Span();
                ++n;
            }
            m_RegionsOf[i] = n;
            total += n;
        }
        m_Region = reinterpret_cast<Region*>(BB_HOST_ALLOC(sizeof(Region) * (total ? total : 1), 0));
        m_RegionCnt = 0;
        for (ULONG i = 0; i < count; ++i) {
            const Entry e = Img(m_codeImageCnt + i);
            ULONG h = e.start;
            for (ULONG k = 0; k < m_RegionsOf[i]; ++k) {
                Region& r = m_Region[m_RegionCnt++];
                ReadRegion(r, m_RegionCnt - 1, h, e.start + e.count, true);
                for (int s = 0; s < MAX_SOCKET_NUM; ++s) r.table[s] = BB_HOST_ALLOC(r.tPages * m_page_bytes, 0);
                h += r.Span();
            }
        }
    }

    // ---- maps -----------------------------------------------------------------------------
    void ResetSocket(int s) {
        const ULONG dev = m_dev_blocks;
        if (m_BlockMap[s] != NULL) std::memset(m_BlockMap[s], 0xFF, 4 * dev);
        if (m_PosMap[s] != NULL) std::memset(m_PosMap[s], 0xFF, 4 * dev);
        if (m_PageBuf[s] != NULL) std::memset(m_PageBuf[s], 0xFF, m_page_bytes);
        if (m_BadFlag[s] != NULL) std::memset(m_BadFlag[s], 0, dev);
        // Tables rewritten for earlier devices must not go out on these.
        if (m_TableBytes[s] != NULL) std::memset(m_TableBytes[s], 0, 4 * dev);
    }

    bool Mapped(int s, ULONG blk) const {
        return regionskip::Active(ULONG(s)) && m_BlockMap[s] != NULL && m_BlockMap[s][blk] < m_dev_blocks;
    }

    // The socket's fail report; the host's answer (non-zero: go on).
    int Report(int s) { return m_flashapi_p->SocketFailReport(AlgorithmTypes::READ, UCHAR(1u << s), 0, 1); }
    int Short(int s) {
        char line[48];
        std::snprintf(line, sizeof line, "Not enough blocks on SKT %d \n", int(SocketNumChange(ULONG(s) + 1)));
        m_flashapi_p->EvtLogPost(line);
        return Report(s);
    }

    int MakeLastGoodBlockTable(int s, ULONG* map) {
        for (ULONG b = m_dev_blocks; b-- > 0;) {
            if (m_BadFlag[s][b] == 0) {
                m_BadFlag[s][b] = 1;
                map[0] = b;
                return 1;
            }
        }
        return Report(s);
    }

    int BadBlockOverNum(int s, const Entry& e) {
        if (e.reserved == 0) return 1;
        ULONG bad = 0;
        for (ULONG b = e.start; b < e.start + e.count; ++b) {
            bad += m_BadFlag[s][b];
            if (bad > e.reserved) {
                char line[48];
                std::snprintf(line, sizeof line, "Not enough blocks on SKT %d \n", int(SocketNumChange(ULONG(s) + 1)));
                m_flashapi_p->EvtLogPost(line);
                return 0;
            }
        }
        return 1;
    }

    bool BadAt(int s, ULONG pos) const { return m_BadFlag[s][m_PhyBlkIdx[pos]] != 0; }
    // Moves *pos on to the next list position whose block is good; false when the list ends
    // first.
    bool ToGood(int s, ULONG* pos) const {
        while (*pos < m_CtrlSize && BadAt(s, *pos)) ++*pos;
        return *pos < m_CtrlSize;
    }

    int MakeBootRemapTable(int s, ULONG* map) {
        const ULONG ppb = m_pages_per_blk;
        ULONG* rec = m_BootRec[s];
        ULONG* pos = m_PosMap[s];
        const UCHAR* bad = m_BadFlag[s];
        ULONG p = 0;
        int answer = 1;
        ULONG built = 0;
        for (ULONG k = 0; k < m_BootCnt && answer != 0; ++k) {
            const Entry e = Boot(k);
            if (!BadBlockOverNum(s, e)) {
                answer = Report(s);
                break;
            }
            for (ULONG L = e.start; L < e.start + e.count; ++L) {
                if (k == 0) {
                    while (p < m_dev_blocks && bad[p]) ++p;
                    if (p >= m_dev_blocks) return Short(s);
                    map[L] = p;
                } else {
                    if (!ToGood(s, &p)) return Short(s);
                    map[L] = m_PhyBlkIdx[p];
                }
                pos[L] = p;
                ++p;
            }
            ULONG* r = rec + 3 * k;
            if (k == 0) {
                if (e.count > 0) {
                    const ULONG last = map[e.start + e.count - 1];
                    for (ULONG t = 0; t < m_CtrlSize; ++t)
                        if (m_PhyBlkIdx[t] == last) {
                            p = t + 1;  // list positions from here on
                            break;
                        }
                }
                r[0] = e.start * ppb;
            } else {
                r[0] = (e.count > 0 ? pos[e.start] : p) * ppb;
            }
            r[2] = p * ppb - 1;
            r[1] = Boot(0).reserved == 0 ? p * ppb : r[0] + e.reserved * ppb;
            p = r[1] / ppb;
            built = k + 1;
        }
        m_BrlytStart[s] = rec[3 * 1 + 0];
        m_BrlytEnd[s] = built > 0 ? rec[3 * (built - 1) + 1] : 0;
        return answer;
    }

    int MakeCodeRemapTable(int s, ULONG* map) {
        if (m_codeImageCnt == 0) return 1;
        const ULONG ppb = m_pages_per_blk;
        const ULONG b = m_BrlytEnd[s] / ppb;
        m_ListVal[s][0] = b - 1;
        m_ListVal[s][1] = b;
        m_ListVal[s][2] = b + Img(0).reserved - 1;
        ULONG* pos = m_PosMap[s];
        ULONG* rec = m_CodeRec[s];
        ULONG p = b;
        for (ULONG k = 0; k < m_codeImageCnt; ++k) {
            const Entry e = Img(k);
            if (!BadBlockOverNum(s, e)) return Report(s);
            u64 q = u64(p) + 2 * u64(m_normalCBRBlockCount);
            for (ULONG L = e.start; L < e.start + e.count; ++L) {
                if (k == 0) {
                    if (p >= m_CtrlSize) return Short(s);
                    const ULONG v = m_PhyBlkIdx[p];
                    if (m_BadFlag[s][v]) {
                        // The CBR blocks keep their positions; a bad one is replaced from
                        // behind the CBR area.
                        while (q < m_CtrlSize && BadAt(s, ULONG(q))) ++q;
                        if (q >= m_CtrlSize) return Short(s);
                        map[L] = m_PhyBlkIdx[q];
                        ++q;
                    } else {
                        map[L] = v;
                    }
                } else {
                    if (!ToGood(s, &p)) return Short(s);
                    map[L] = m_PhyBlkIdx[p];
                }
                pos[L] = p;
                ++p;
                if ((e.flags & FLAG_MAPPING_ROTATE) && L != e.start) {
                    const ULONG m0 = map[e.start], p0 = pos[e.start];
                    map[e.start] = map[L];
                    pos[e.start] = pos[L];
                    map[L] = m0;
                    pos[L] = p0;
                }
            }
            ULONG* r = rec + 3 * k;
            if (k == 0) {
                r[0] = m_ListVal[s][1] * ppb;
                p = ULONG(q);
            } else {
                r[0] = rec[3 * (k - 1) + 2] + 1;
            }
            r[2] = p * ppb - 1;
            r[1] = e.reserved != 0 ? r[0] + e.reserved * ppb - 1 : p * ppb - 1;
            p = (r[1] + 1) / ppb;
        }
        return 1;
    }

    // Puts a 16-bit table value at table byte x of a region's table buffer (main areas
    // only), in the device's order.
    void TablePut16(const Region& r, int s, ULONG x, ULONG v) {
        for (ULONG i = 0; i < 2; ++i) {
            const ULONG at = x + i;
            ULONG col = at % m_main_bytes;
            if (m_dev_word_size == 2) col ^= 1;
            r.table[s][(at / m_main_bytes) * m_page_bytes + col] = UCHAR(v >> (8 * i));
        }
    }

    int MakeFSRemapTable(int s, ULONG* map) {
        if (m_fsImageCnt == 0 || m_Region == NULL) return 1;
        dbgprintf("BBMgr_MTK_YFR_V310::MakeFSRemapTable() dut %d Start...\n", s);
        if (m_dev_word_size != 1 && m_dev_word_size != 2) BB_RAISE(ERR_ALG_FAILED, "Unsupported data width.\n");
        const UCHAR* bad = m_BadFlag[s];
        ULONG counter[256];
        for (ULONG ri = 0; ri < m_RegionCnt; ++ri) {
            const Region& r = m_Region[ri];
            for (ULONG g = 0; g < r.groups; ++g) counter[g] = r.rvdStart;
            const ULONG e = r.FirstTable();
            GetImageData(ULONG(u64(e) * m_pages_per_blk * m_page_bytes), r.table[s], r.tPages * m_page_bytes, false,
                         false, false, "region mapping table");
            bool replaced = false;
            for (ULONG k = 0; k < r.data; ++k) {
                const ULONG v = r.list[k];
                if (!bad[v >> 8]) {
                    map[e + r.tBlocks + k] = v >> 8;
                    continue;
                }
                const ULONG t = v & 0xFF;
                ULONG at = mtkfmd5::NextInGroup(r.list, r.entries, counter[t], t);
                while (at != kNone && bad[mtkfmd5::EntryBlock(r.list[at])])
                    at = mtkfmd5::NextInGroup(r.list, r.entries, at + 1, t);
                if (at == kNone) return Short(s);
                counter[t] = at;
                map[e + r.tBlocks + k] = r.list[counter[t]] >> 8;
                TablePut16(r, s, 2 * k, counter[t] / r.groups);
                TablePut16(r, s, r.tableSize - 16 + 2 * t, counter[t] / r.groups + 1);
                ++counter[t];
                replaced = true;
            }
            if (replaced) {
                const ULONG blockMain = m_pages_per_blk * m_main_bytes;
                ULONG left = r.tableSize;
                for (ULONG l = 0; left > 0; ++l) {
                    const ULONG n = left < blockMain ? left : blockMain;
                    m_TableBytes[s][e + l] = n;
                    left -= n;
                }
            }
            // Table blocks: the topmost good group-0 entries above those used as replacements.
            ULONG below = r.entries;
            for (ULONG l = 0; l < r.tBlocks; ++l) {
                const ULONG at = below == 0 || below - 1 < counter[0]
                                     ? kNone
                                     : mtkfmd5::TopGroup0(r.list, below - 1, counter[0], &BadIn, bad);
                if (at == kNone) return Short(s);
                map[e + l] = mtkfmd5::EntryBlock(r.list[at]);
                below = at;
            }
        }
        return 1;
    }

    static bool BadIn(const void* flags, ULONG block) { return static_cast<const UCHAR*>(flags)[block] != 0; }

    // ---- pages ------------------------------------------------------------------------------
    // Builds socket s's page in the scratch page (in the image's page layout); false when
    // the page goes out as the image has it.
    bool BuildPage(int s, ULONG blk, ULONG page, const UCHAR* image) {
        const ULONG P = m_page_bytes;
        const bool x16 = m_dev_word_size == 2;
        bool have = false, built = false;
        auto need = [&] {
            if (have) return;
            std::memcpy(m_Scratch, image, P);
            if (x16) SwapPairs(m_Scratch, P);
            have = true;
        };
        if (m_BootCnt > 0 && blk == Boot(0).start && Boot(0).count > 0 && page == 1) {
            need();
            MakeBRLYTPage(m_Scratch, s);
            built = true;
        } else if (m_codeImageCnt > 0 && blk == Img(0).start && Img(0).count > 0) {
            if (page == 0 || page == 2 || page == 3) {
                need();
                if (page == 0) MakeCBRPage(m_Scratch, s);
                if (page == 2) MakeListPage(m_Scratch, s);
                if (page == 3) MakeSpacePage(m_Scratch, s);
                built = true;
            }
        }
        for (ULONG j = 1; j < m_codeImageCnt; ++j) {
            const Entry e = Img(j);
            if (!(e.flags & (FLAG_MAPPING | FLAG_MAPPING_ROTATE)) || e.start != blk) continue;
            if ((e.flags & FLAG_MAPPING_PAGE1) && page == 0) {
                built = false;
                continue;
            }
            need();
            built = MakeMappingTablePage(m_Scratch, s, j, page) == 0;
        }
        if (have && x16) SwapPairs(m_Scratch, P);
        const ULONG tb = m_TableBytes[s] != NULL ? m_TableBytes[s][blk] : 0;
        if (page < CeilDiv(tb, m_main_bytes)) {
            const Region* r = TableRegion(blk);
            if (r == NULL || r->table[s] == NULL) BB_RAISE(ERR_ALG_FAILED, "Algo logic error!.\n");
            if (page == 0) dbgprintf("PageDataGet disk %d region %d\n", s, int(r - m_Region));
            const ULONG at = (blk - r->FirstTable()) * m_pages_per_blk + page;
            if (at >= r->tPages) BB_RAISE(ERR_ALG_FAILED, "Algo logic error!.\n");
            std::memcpy(m_Scratch, r->table[s] + at * P, P);
            built = true;
        }
        return built;
    }

    // The region whose table blocks hold blk, worked out for every request.
    const Region* TableRegion(ULONG blk) const {
        for (ULONG i = 0; i < m_RegionCnt; ++i) {
            const Region& r = m_Region[i];
            if (blk >= r.FirstTable() && blk - r.FirstTable() < r.tBlocks) return &r;
        }
        return NULL;
    }

    // The sector layout of an image-order page; bytes after the last whole sector erased.
    void ToSectors(UCHAR* dst, const UCHAR* src) {
        const ULONG whole = kSectorBytes * SectorCount(m_main_bytes, m_spare_bytes);
        ConvertFormat(dst, src, m_main_bytes, m_spare_bytes);
        if (whole < m_page_bytes) std::memset(dst + whole, 0xFF, m_page_bytes - whole);
    }

    // Sector layout of the scratch page into the socket's buffer, with every sector's code.
    void FinishBuiltPage(int s) {
        UCHAR* b = m_PageBuf[s];
        const ULONG P = m_page_bytes;
        ToSectors(b, m_Scratch);
        const bool x16 = m_dev_word_size == 2;
        if (x16) SwapPairs(b, P);
        const ULONG n = SectorCount(m_main_bytes, m_spare_bytes);
        for (ULONG k = 0; k < n; ++k) make_ecc_512_4bit_v31(b + kSectorBytes * k);
        if (x16) SwapPairs(b, P);
    }

    void MakeBRLYTPage(UCHAR* pg, int s) {
        BBPut32LE(pg + 12, m_BrlytStart[s]);
        BBPut32LE(pg + 16, m_BrlytEnd[s]);
        for (ULONG j = 1; j < m_BootCnt; ++j) {
            BBPut32LE(pg + 20 * j + 8, m_BootRec[s][3 * j]);
            BBPut32LE(pg + 20 * j + 12, m_BootRec[s][3 * j + 1]);
        }
    }
    void MakeCBRPage(UCHAR* pg, int s) { BBPut32LE(pg + 64, m_ListVal[s][1]); }
    void MakeListPage(UCHAR* pg, int s) {
        BBPut32LE(pg + 20, m_ListVal[s][0]);
        BBPut32LE(pg + 24, m_ListVal[s][1]);
        BBPut32LE(pg + 28, m_ListVal[s][2]);
        ULONG c = m_codeImageCnt;
        if (c > 0 && (Img(c - 1).flags & FLAG_BIMAGE)) --c;
        for (ULONG i = 1; i < c; ++i) {
            if (Img(i).flags & FLAG_UIMAGE) continue;
            BBPut32LE(pg + 16 * i + 36, m_CodeRec[s][3 * i]);
            BBPut32LE(pg + 16 * i + 40, m_CodeRec[s][3 * i + 1]);
        }
    }
    void MakeSpacePage(UCHAR* pg, int s) {
        const ULONG ppb = m_pages_per_blk;
        const ULONG* rec = m_CodeRec[s];
        mtkfmd5::SpacePage sp = {};
        sp.countSet = false;  // words 0, 1 and 66 stay the image's
        sp.records = mtkfmd5::kSpaceRecordsMax;
        for (ULONG t = 0; t < sp.records; ++t) {
            const ULONG i = t + 1;
            sp.rec[t].kind = mtkfmd5::SPACE_KEEP;
            if (i >= m_codeImageCnt || (Img(i).flags & (FLAG_UIMAGE | FLAG_BIMAGE))) continue;
            const ULONG first = rec[3 * i] / ppb, last = rec[3 * i + 2] / ppb;
            const ULONG res = Img(i).reserved;
            sp.rec[t] = mtkfmd5::SpaceRecord{mtkfmd5::SPACE_SET, first, last, res != 0 ? first + res - 1 : last};
        }
        if (m_UImage >= 0)
            sp.uimage = mtkfmd5::SpaceHalf{true, rec[3 * ULONG(m_UImage)] / ppb, rec[3 * ULONG(m_UImage) + 2] / ppb};
        const ULONG lastCode = m_codeImageCnt - 1;
        if (Img(lastCode).flags & FLAG_BIMAGE)
            sp.bimage = mtkfmd5::SpaceHalf{true, rec[3 * lastCode] / ppb, rec[3 * lastCode + 2] / ppb};
        sp.zeroTail = false;
        mtkfmd5::SpacePagePut(pg, sp);
    }

    int MakeMappingTablePage(UCHAR* pg, int s, ULONG j, ULONG pageNo) {
        const Entry e = Img(j);
        const ULONG E = (e.flags & FLAG_MAPPING_PAGE1) ? pageNo - 1 : pageNo;
        const ULONG W = m_main_bytes / 4;
        if (u64(W) * E >= e.count) return 1;
        const ULONG from = W * E;
        const ULONG n = (e.count - from) < W ? (e.count - from) : W;
        for (ULONG i = 0; i < n; ++i) {
            // The entry past the image's last block is the next block's position, as the
            // target reads it; never beyond the map.
            const ULONG L = e.start + 1 + from + i;
            if (L < m_dev_blocks) BBPut32LE(pg + 4 * i, m_PosMap[s][L]);
        }
        return 0;
    }

    // ---- marker -----------------------------------------------------------------------------
    void RemarkSettings() {
        if (m_Pattern == NULL) {
            m_Pattern = BB_HOST_ALLOC(kRemarkMax + 2, 0);
            std::memcpy(m_Pattern, kRemarkDefault, sizeof kRemarkDefault);
            // At most one byte more than the longest text, so that a text running on is seen.
            UCHAR got[kRemarkMax + 2] = {};
            const ULONG n = SFDataCopy(kKeyPattern, got, kRemarkMax + 1);
            if (n > 0) {
                ULONG len = 0;
                while (len < n && got[len] != 0) ++len;
                if (len > kRemarkMax)
                    BB_RAISEF(ERR_ALG_FAILED, "%s: a text of %u bytes or more reaches the indicator at byte %u.",
                              kKeyPattern, unsigned(len), unsigned(BI_OFFSET[1]));
                std::memset(m_Pattern, 0, kRemarkMax + 2);
                std::memcpy(m_Pattern, got, len);
                dbgprintf("MTK: Rmark pattern: %s\n", reinterpret_cast<const char*>(m_Pattern));
            }
        }
        m_PatternLen = ULONG(std::strlen(reinterpret_cast<const char*>(m_Pattern)));
        ULONG bi = kMarkerBIDefault;
        if (m_flashapi_p->SpecialFeatureGet(kKeyPatternBI, &bi)) {
            m_GoodBI[1] = USHORT(bi & 0xFFFF);
            dbgprintf("MTK: Rmark pattern BI: 0x%X\n", unsigned(m_GoodBI[1]));
        }
    }

    // Page pg of logical block 0 into buf (device bytes): the text, the indicator at 512.
    void MarkerPage(ULONG pg, UCHAR* buf) {
        std::memset(buf, 0xFF, m_page_bytes);
        if (pg != 0 || m_Pattern == NULL) return;
        std::memcpy(buf, m_Pattern, m_PatternLen);
        const ULONG at = BI_OFFSET[1];
        if (m_dev_word_size == 2) {
            SwapPairs(buf, m_PatternLen + (m_PatternLen & 1));
            BBPut16BE(buf + at, m_GoodBI[1]);  // one bus word
        } else {
            BBPut16LE(buf + at, m_GoodBI[1]);
        }
    }

    // ---- data -----------------------------------------------------------------------------
    UCHAR* m_ErasedChk = NULL;  // per block, bit i: DUT i's indicator is not 0xFFFF
    UCHAR* m_MarkerChk = NULL;  // per block, bit i: DUT i's indicator is not the marker value
    UCHAR* m_Pattern = NULL;    // the marker text, zero-terminated
    ULONG m_PatternLen = 0;
    ULONG* m_BlockMap[MAX_SOCKET_NUM] = {};
    ULONG* m_PosMap[MAX_SOCKET_NUM] = {};
    UCHAR* m_BadFlag[MAX_SOCKET_NUM] = {};
    UCHAR* m_PageBuf[MAX_SOCKET_NUM] = {};
    UCHAR* m_Scratch = NULL;
    UCHAR* m_ImgSect = NULL;  // the image page in sectors, shared by the sockets
    ULONG* m_Boot = NULL;     // boot-region table, 4 words per entry
    ULONG* m_Image = NULL;    // mImage
    ULONG m_BootCnt = 0, m_ImageCnt = 0, m_codeImageCnt = 0, m_fsImageCnt = 0;
    int m_UImage = -1;
    ULONG m_CtrlSize = 0;
    ULONG* m_PhyBlkIdx = NULL;
    ULONG* m_BootRec[MAX_SOCKET_NUM] = {};  // {first page, end page, last page} per entry
    ULONG* m_CodeRec[MAX_SOCKET_NUM] = {};
    ULONG m_BrlytStart[MAX_SOCKET_NUM] = {};
    ULONG m_BrlytEnd[MAX_SOCKET_NUM] = {};
    ULONG m_ListVal[MAX_SOCKET_NUM][3] = {};  // last boot, first code, last CBR position
    ULONG m_normalCBRBlockCount = 0;
    Region* m_Region = NULL;
    ULONG m_RegionCnt = 0;
    ULONG* m_RegionsOf = NULL;  // regions per file-system image
    ULONG* m_TableBytes[MAX_SOCKET_NUM] = {};
    USHORT m_GoodBI[2] = {kErasedBI, kMarkerBIDefault};
    bool m_Ready = false;  // Initialize read the whole image description
    bool m_InJob = false;         // the devices' maps are built, the job not yet cleaned up
    bool m_ByIndicators = false;  // the power-up scan took the indicators
};

BB_SCHEME_REGISTER(BBMgr_MTK_YFR_V310, 0xe8, "MTK YFR/GA7/DU4 Style V310", "..\\BBMgr_MTK_YFR_V310")
