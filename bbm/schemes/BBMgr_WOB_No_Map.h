// Boot-area replacement without a stored map ("WOB No Map style" and its Config form):
// only the boot area at the device start is programmed. Its size B and reserve R follow
// from the page geometry; the user part is [0, U), U = B - R, and each listed bad block
// below U is replaced by the next good block counted down from B - 1. No table is written:
// the target finds its blocks by the same rule.
#pragma once
#include "BadBlockMgr.h"

class BBMgrWOB_No_Map : public BadBlockMgr {
public:
    BB_SCHEME_CONSTRUCT(BBMgrWOB_No_Map)
    BBMgrWOB_No_Map(const BB_SCHEME_PARAMS& p, ULONG mark);

    void Initialize() override;
    int BlockNumTranslate(ULONG logical, ULONG* phys) override;
    ULONG NumBlocksProgGet() override;
    ULONG NumBlocksReadGet() override;
    int BadBlocksReadNotify() override;
    ~BBMgrWOB_No_Map() override;

protected:
    // The socket's limit check: 1 when a fail report was answered 0.
    virtual int LimitCheck(ULONG dut);
    // Debug name of the class for its destructor line.
    const char* m_dtorLine = "BBMgrWOB_No_Map: dtor\n";

    ULONG m_dwBootBlocks;   // B
    ULONG m_dwBootReserve;  // R
    ULONG* m_pdwBootMap[MAX_SOCKET_NUM] = {};
};
