// The Qualcomm EFS family: a boot/code partition written from block 0, an EFS area from a
// fixed physical block ("EFS: Device Start block") holding the image from "EFS: Image Start
// block" on, and between them a gap the image skips. Per socket a table from logical to
// physical block is built once the lists are in.
//
// BBMgr_EfsCore holds the settings, tables, selection and maps once; a scheme is a row
// (EfsRules: which acceptance rules apply, whether the gap is mapped) on it plus its class:
// BBMgr_QualcommEFS (0x9) the template, BBMgr_Qualcomm6280EFS (0x38) on 0x9's class with
// the whole-device reserve rule, BBMgr_QualcommSkipEFS (0x2b) mapping the gap.
#pragma once
#include "BBMgr_Qualcomm.h"

struct EfsRules {
    bool reserveWholeDevice;  // 0x38: at most m_dwPadBlocks listed blocks in the whole device
    bool fsStartMustBeGood;   // 0x9: a bad block at the device FS start fails the socket
    bool mapGap;              // 0x2b: the gap takes the good blocks after the boot/code data
};

class BBMgr_EfsCore : public BBMgr_Qualcomm {
public:
    // 1: settings and their checks, tables, gap deselected.
    void Initialize() override;
    // 2: the table entry per DUT; 0xFFFFFFFF where the logical block has no block.
    using BBMgr_Skip::BlockNumTranslate;
    int BlockNumTranslate(ULONG log, ULONG* phys) override;
    // 12: base check, the row's rules, then MapBlocks when no failure stopped the job.
    int BadBlocksReadNotify() override;
    // 43: frees the tables (each class prints its own line first).
    ~BBMgr_EfsCore() override;

    // Rebuilds the four tables; 1 when the host stopped at a socket failure.
    int MapBlocks();

    ULONG m_dwImageFSStart;   // first logical block of the EFS area
    ULONG m_dwDeviceFSStart;  // first physical block of the EFS area
    ULONG m_dwPadBlocks;      // m_dwDeviceFSStart - m_dwBootCodeSize
    ULONG m_dwBootCodeSize;   // logical blocks of boot/code
    const char* m_pDeviceStartKey;
    const char* m_pImageStartKey;
    const char* m_pBootSizeKey;
    ULONG* m_pdwBlockMap[MAX_SOCKET_NUM];  // per DUT, m_dev_blocks entries, host memory

protected:
    BBMgr_EfsCore(const BB_SCHEME_PARAMS& p, ULONG markOffset, const EfsRules& r);

private:
    const EfsRules* m_rules;
};

// 0x9 "Qualcomm MSM6100 EFS style".
class BBMgr_QualcommEFS : public BBMgr_EfsCore {
public:
    BBMgr_QualcommEFS(const BB_SCHEME_PARAMS& p, ULONG markOffset);
    BB_SCHEME_CONSTRUCT(BBMgr_QualcommEFS)
    ~BBMgr_QualcommEFS() override;

protected:
    BBMgr_QualcommEFS(const BB_SCHEME_PARAMS& p, ULONG markOffset, const EfsRules& r);
};
