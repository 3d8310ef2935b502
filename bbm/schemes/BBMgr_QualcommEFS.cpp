// Qualcomm EFS family: "Qualcomm MSM6100 EFS style" (0x9) and the core the 6280 and Skip
// forms share (settings, checks, tables, gap deselection, acceptance rules, maps); see the
// header.
#include "BBMgr_QualcommEFS.h"

#include <cstdio>

#include "BBHostMem.h"
#include "BBReserveWalk.h"
#include "ErrorCodes.h"
#include "Kernel.h"
#include "PartitionTable.h"

BBMgr_EfsCore::BBMgr_EfsCore(const BB_SCHEME_PARAMS& p, ULONG markOffset, const EfsRules& r)
    : BBMgr_Qualcomm(p, markOffset),
      m_dwImageFSStart(1023), m_dwDeviceFSStart(1023), m_dwPadBlocks(0), m_dwBootCodeSize(900),
      m_pDeviceStartKey("EFS: Device Start block"), m_pImageStartKey("EFS: Image Start block"),
      m_pBootSizeKey("EFS: Boot/Code Partition Size"), m_pdwBlockMap(), m_rules(&r) {}

BBMgr_EfsCore::~BBMgr_EfsCore() {
    for (int i = 0; i < MAX_SOCKET_NUM; ++i) BBHostFree(m_flashapi_p, m_pdwBlockMap[i]);
}

void BBMgr_EfsCore::Initialize() {
    BadBlockMgr::Initialize();
    m_flashapi_p->SpecialFeatureGet(m_pDeviceStartKey, &m_dwDeviceFSStart);
    m_flashapi_p->SpecialFeatureGet(m_pImageStartKey, &m_dwImageFSStart);
    m_flashapi_p->SpecialFeatureGet(m_pBootSizeKey, &m_dwBootCodeSize);
    const ULONG D = m_dev_blocks;
    if (m_dwImageFSStart > m_dwDeviceFSStart)
        BB_RAISE(ERR_ALG_FAILED, "Device FS start is less than the Image FS start.");
    // The tables hold D entries and the pad must not wrap: starts and sizes stay inside the
    // device, and the boot/code blocks below the EFS area.
    if (m_dwDeviceFSStart > D)
        BB_RAISEF(ERR_ALG_FAILED, "%s = %u lies beyond the device (%u blocks).", m_pDeviceStartKey,
                  unsigned(m_dwDeviceFSStart), unsigned(D));
    if (m_dwBootCodeSize > m_dwDeviceFSStart)
        BB_RAISEF(ERR_ALG_FAILED, "%s = %u exceeds %s = %u: the boot/code blocks overrun the EFS area.",
                  m_pBootSizeKey, unsigned(m_dwBootCodeSize), m_pDeviceStartKey,
                  unsigned(m_dwDeviceFSStart));
    m_dwPadBlocks = m_dwDeviceFSStart - m_dwBootCodeSize;
    const ULONG prog = NumBlocksProgGet();
    const ULONG efsFirst = m_dwBootCodeSize > m_dwImageFSStart ? m_dwBootCodeSize : m_dwImageFSStart;
    if (efsFirst < prog && prog - efsFirst > D - m_dwDeviceFSStart)
        BB_RAISEF(ERR_ALG_FAILED,
                  "EFS area of %u blocks from %s = %u runs past the device (%u blocks).",
                  unsigned(prog - efsFirst), m_pDeviceStartKey, unsigned(m_dwDeviceFSStart),
                  unsigned(D));

    for (int i = 0; i < MAX_SOCKET_NUM; ++i)
        if (m_pdwBlockMap[i] == NULL)
            m_pdwBlockMap[i] = reinterpret_cast<ULONG*>(BB_HOST_ALLOC(D * 4, 0xFF));

    for (ULONG b = m_dwBootCodeSize; b < m_dwImageFSStart; ++b) m_flashapi_p->BlockSelectSet(1, b, 0);
    m_flashapi_p->BlockSelectCommit();
}

int BBMgr_EfsCore::BlockNumTranslate(ULONG log, ULONG* phys) {
    // An all-ones entry is "no block" itself.
    for (int i = 0; i < MAX_SOCKET_NUM; ++i)
        phys[i] = (m_pdwBlockMap[i] != NULL && log < m_dev_blocks) ? m_pdwBlockMap[i][log]
                                                                  : bbpart::kUnused;
    return 0;
}

int BBMgr_EfsCore::BadBlocksReadNotify() {
    int r = BadBlockMgr::BadBlocksReadNotify();
    if (r != 0) return r;
    const EfsRules& rules = *m_rules;
    for (ULONG i = 0; i < MAX_SOCKET_NUM; ++i) {
        const int s = int(SocketNumChange(i + 1));
        const ULONG listed = m_bad_listed[i];
        char line[128];
        line[0] = '\0';
        if (rules.reserveWholeDevice) {
            if (listed > m_blk_bad_max || listed > m_dwPadBlocks)
                std::snprintf(line, sizeof line, "Reserved block array too small, need:%d blocks on DUT%d \n",
                              int(listed), s);
        } else if (listed > m_blk_bad_max) {
            std::snprintf(line, sizeof line, "Found too many bad blocks: %d, on DUT%d, max allowed is %d \n",
                          int(listed), s, int(m_blk_bad_max));
        }
        if (line[0] == '\0' && rules.fsStartMustBeGood &&
            bbpart::ListedBadIn(*this, i, m_dwDeviceFSStart, m_dwDeviceFSStart) != 0)
            std::snprintf(line, sizeof line, "Device FS Start block is bad on DUT %d.", s);
        if (line[0] == '\0' && bbpart::ListedBadIn(*this, i, 0, m_dwDeviceFSStart) > m_dwPadBlocks)
            std::snprintf(line, sizeof line,
                          "There are too many bad blocks before the FS start on the device "
                          "need:%d blocks of padding on DUT%d \n",
                          int(m_dwPadBlocks), s);
        if (line[0] != '\0') r |= BBSocketFail(*this, i, line);
    }
    if (r == 0) r = MapBlocks();
    return r;
}

int BBMgr_EfsCore::MapBlocks() {
    const ULONG D = m_dev_blocks;
    const ULONG prog = NumBlocksProgGet();
    int stop = 0;
    bool eraseChanged = false;
    for (ULONG i = 0; i < MAX_SOCKET_NUM; ++i) {
        ULONG* table = m_pdwBlockMap[i];
        BB_ASSERT(table != NULL);
        for (ULONG b = 0; b < D; ++b) table[b] = bbpart::kUnused;
        const BadBlkTable* list = m_bad_list[i];
        const ULONG n = list == NULL ? 0 : (m_bad_listed[i] < m_list_capacity ? m_bad_listed[i] : m_list_capacity);
        ULONG k = 0, p = 0, j = 0;
        // Boot/code from physical 0 (the checks keep it below the EFS area).
        for (; k < m_dwBootCodeSize && k < D; ++k, ++p) {
            while (j < n && list[j].block == p) ++j, ++p;
            table[k] = p < D ? p : bbpart::kUnused;
        }
        // The gap: no block, or the good blocks that follow while below the EFS area (within
        // the range: blocks behind it are never erased or programmed).
        for (; k < m_dwImageFSStart && k < prog; ++k, ++p) {
            if (!m_rules->mapGap) continue;
            while (j < n && list[j].block == p && p < m_dwDeviceFSStart) ++j, ++p;
            if (p >= m_dwDeviceFSStart) {
                m_flashapi_p->BlockSelectSet(0, k, 0);
                eraseChanged = true;
            } else {
                table[k] = p;
            }
        }
        // The EFS area from its device start.
        bool overrun = false;
        p = m_dwDeviceFSStart;
        for (; k < prog && k < D; ++k, ++p) {
            while (j < n && list[j].block < p) ++j;
            while (j < n && list[j].block == p) ++j, ++p;
            if (p < D) {
                table[k] = p;
            } else {
                overrun = true;
            }
        }
        if (overrun) {
            char line[64];
            std::snprintf(line, sizeof line, "EFS area runs past the device end on DUT%d \n",
                          int(SocketNumChange(i + 1)));
            stop |= BBSocketFail(*this, i, line);
        }
    }
    if (eraseChanged) m_flashapi_p->BlockSelectCommit();
    return stop;
}

// ---- "Qualcomm MSM6100 EFS style" --------------------------------------------------------------

namespace {
const EfsRules kRules = {false, true, false};
}  // namespace

BBMgr_QualcommEFS::BBMgr_QualcommEFS(const BB_SCHEME_PARAMS& p, ULONG markOffset)
    : BBMgr_EfsCore(p, markOffset, kRules) {}

BBMgr_QualcommEFS::BBMgr_QualcommEFS(const BB_SCHEME_PARAMS& p, ULONG markOffset,
                                     const EfsRules& r)
    : BBMgr_EfsCore(p, markOffset, r) {}

BBMgr_QualcommEFS::~BBMgr_QualcommEFS() { dbgprintf("BBMgr_QualcommEFS: dtor\n"); }

BB_SCHEME_REGISTER(BBMgr_QualcommEFS, 0x9, "Qualcomm MSM6100 EFS style", "..\\BBMgr_QualcommEFS")
