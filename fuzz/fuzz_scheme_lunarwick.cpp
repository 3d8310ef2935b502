// Fuzz target: the Lunarwick2 layouts' address-table rewrite, which reads tables of byte
// addresses from image blocks. Any image content and bad blocks must give rewritten copies or
// a raised error (552 for an address past the device), never a crash, an overrun or a block
// past the device handed out.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "BadBlockMgr.h"
#include "HostStandIn.h"
#include "LM_Phapi.h"
#include "SimKernel.h"

namespace {
constexpr ULONG kPB = 528;  // one page of 512 + 16 bytes per block
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 9) return 0;
    const bool second = data[0] & 1;
    const ULONG groups = (data[0] & 2) ? 5 : 4;
    const ULONG blocks = second ? 2560 : 2048;
    sim::HostStandIn host;
    LM_Phapi::LMRegisterAPI(&host);
    sim::kernel::ConsoleClear();
    host.FailPolicySet(sim::HostStandIn::FailPolicy::Continue);
    host.WorkSpaceSizeSet(200 * kPB);
    host.SettingSet("Lunarwick2 - language cnt", groups);

    // The fuzz bytes become the tables: the rebased block first, then a group's three.
    std::vector<uint8_t> image(size_t(blocks) * kPB, 0xFF);
    const ULONG s0 = second ? blocks - 398 * groups : blocks - 1524;
    const ULONG tables[] = {second ? 80u : 79u, second ? 84u : 80u, s0, s0 + 1, s0 + 68,
                            s0 + 398, s0 + 398 + 68};
    size_t pos = 9;
    for (ULONG t : tables) {
        if (pos >= size) break;
        const size_t n = std::min<size_t>(kPB, size - pos);
        std::memcpy(image.data() + size_t(t) * kPB, data + pos, n);
        pos += n;
    }
    host.ImageSet(image);

    BadBlockMgr::BB_QUERY_FUNC q = nullptr;
    if (!BadBlockMgr::GetBBSchemeCallBack(second ? 0x41 : 0x33, &q)) __builtin_trap();
    BadBlockMgr::BB_SCHEME_PARAMS p = {blocks, blocks, 1, 20, 512, 16, &host, 8, 0, 0, 0, 0, 0};
    BadBlockMgr* m = nullptr;
    if (!BadBlockMgr::BBSchemeContruct(q, &p, &m)) __builtin_trap();
    try {
        m->Initialize();
        m->NewDevicesNotify();
        for (unsigned k = 0; k < 4; ++k) {
            const ULONG b = ULONG(data[1 + 2 * k] << 8 | data[2 + 2 * k]) % blocks;
            if (b != 0) m->ReportBadBlock(USHORT(1u << k), b);
        }
        m->BadBlocksReadNotify();
        ImagePageInfo info{};
        info.beg_data_p = image.data();
        info.end_data_p = image.data() + image.size() - 1;
        for (ULONG t : tables) {
            BadBlockMgr::DATA_MODE_E mode;
            UCHAR* pages[4] = {};
            m->PageDataGet(t, 0, mode, pages, info);
            ULONG phys[4];
            m->BlockNumTranslate(t, phys);
            for (ULONG d = 0; d < 4; ++d)
                if (phys[d] >= blocks) __builtin_trap();
        }
    } catch (const sim::HostError&) {
    }
    m->DeleteObj();
    LM_Phapi::m_BBMgr_p = nullptr;
    return 0;
}
