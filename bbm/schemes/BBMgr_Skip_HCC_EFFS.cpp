// Skip family: "Skip Bad Blocks" plus, per socket, the device's bad-block list in the last
// page of logical block 0, laid out as an HCC EFFS target reads it at start-up (all other
// pages are the image's). The page, little-endian fields, 0xFF where nothing is written:
//   0     signature 42 23 1A BB
//   4     u32 checksum (CalculateECC_Page63_CRC32) of bytes 8 .. 2047
//   8     u16 n, the socket's listed bad-block count, then n u16 block numbers in list order
//   2052  u32 bit-position code (CalculateECC_SpareArea) of bytes 0 .. 2047
//   2056  spare signature 53 74 98 78
// The layout is fixed to 2048 main bytes with at least 12 spare bytes; other geometries
// are refused, as the page would not hold it.
#include <cstring>

#include "BBFlashField.h"
#include "BBHostMem.h"
#include "BBMgr_Skip.h"
#include "EccHccEffs.h"
#include "ErrorCodes.h"
#include "Kernel.h"

class BBMgr_Skip_HCC_EFFS : public BBMgr_Skip {
public:
    using BBMgr_Skip::BBMgr_Skip;
    BB_SCHEME_CONSTRUCT(BBMgr_Skip_HCC_EFFS)

    void Initialize() override;
    void PageDataGet(ULONG blk, ULONG page, DATA_MODE_E& mode, UCHAR** data,
                     ImagePageInfo& info) override;
    int BadBlocksReadNotify() override;
    ~BBMgr_Skip_HCC_EFFS() override;

    ULONG m_hcc_page_bytes = m_dev_word_size * (m_main_words + m_spare_words);
    UCHAR* m_hcc_page[MAX_SOCKET_NUM] = {NULL, NULL, NULL, NULL};

private:
    enum : ULONG {
        MAIN = 2048,
        SPARE_MIN = 12,
        LIST_AT = 10,
        SPARE_CODE_AT = 2052,
        SPARE_SIG_AT = 2056,
    };
    void BuildPage(ULONG dut);
};

void BBMgr_Skip_HCC_EFFS::Initialize() {
    BadBlockMgr::Initialize();
    if (m_main_bytes != MAIN || m_spare_bytes < SPARE_MIN)
        BB_RAISEF(ERR_ALG_FAILED, "Skip HCC EFFS needs pages of 2048 main and at least 12 spare bytes, not %u + %u",
                  unsigned(m_main_bytes), unsigned(m_spare_bytes));
    for (ULONG i = 0; i < MAX_SOCKET_NUM; ++i)
        if (m_hcc_page[i] == NULL) m_hcc_page[i] = BB_HOST_ALLOC(m_hcc_page_bytes, 0xFF);
}

void BBMgr_Skip_HCC_EFFS::BuildPage(ULONG dut) {
    UCHAR* p = m_hcc_page[dut];
    BB_ASSERT(p != NULL);
    const ULONG n = m_bad_listed[dut] < m_list_capacity ? m_bad_listed[dut] : m_list_capacity;
    if (LIST_AT + 2 * u64(n) > MAIN)
        BB_RAISEF(ERR_ALG_FAILED, "Skip HCC EFFS: %u bad blocks on Skt%u do not fit the list page", unsigned(n),
                  unsigned(SocketNumChange(dut + 1)));
    std::memset(p, 0xFF, m_hcc_page_bytes);
    static const UCHAR kSig[4] = {0x42, 0x23, 0x1A, 0xBB};
    static const UCHAR kSpareSig[4] = {0x53, 0x74, 0x98, 0x78};
    std::memcpy(p, kSig, 4);
    std::memcpy(p + SPARE_SIG_AT, kSpareSig, 4);
    BBPut16LE(p + 8, n);
    for (ULONG k = 0; k < n; ++k) BBPut16LE(p + LIST_AT + 2 * k, m_bad_list[dut][k].block);
    BBPut32LE(p + 4, CalculateECC_Page63_CRC32(p + 8, MAIN - 8));
    BBPut32LE(p + SPARE_CODE_AT, CalculateECC_SpareArea(p, MAIN));
}

int BBMgr_Skip_HCC_EFFS::BadBlocksReadNotify() {
    const int result = BadBlockMgr::BadBlocksReadNotify();
    // Every socket, active or not: a rejected socket still gets its page.
    for (ULONG i = 0; i < MAX_SOCKET_NUM; ++i) BuildPage(i);
    return result;
}

void BBMgr_Skip_HCC_EFFS::PageDataGet(ULONG blk, ULONG page, DATA_MODE_E& mode, UCHAR** data,
                                      ImagePageInfo& info) {
    BadBlockMgr::PageDataGet(blk, page, mode, data, info);
    if (blk != 0 || page != m_pages_per_blk - 1) return;
    mode = DATA_MODE_PER_DUT;
    for (ULONG i = 0; i < MAX_SOCKET_NUM; ++i) data[i] = m_hcc_page[i];
}

BBMgr_Skip_HCC_EFFS::~BBMgr_Skip_HCC_EFFS() {
    dbgprintf("BBMgr_Skip_HCC_EFFS: dtor\n");
    for (ULONG i = 0; i < MAX_SOCKET_NUM; ++i) BBHostFree(m_flashapi_p, m_hcc_page[i]);
}

BB_SCHEME_REGISTER(BBMgr_Skip_HCC_EFFS, 0xa6, "Skip HCC EFFS", "..\\BBMgr_Skip_HCC_EFFS")
