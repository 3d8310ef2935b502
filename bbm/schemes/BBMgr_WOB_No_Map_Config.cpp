// "WOB No Map Config style": "WOB No Map style" whose limit counts only the listed blocks of
// the boot area, against an allowance the job may set (R by default).
#include <cstdio>

#include "BBMgr_WOB_No_Map.h"

class BBMgrWOB_No_Map_Config : public BBMgrWOB_No_Map {
public:
    BB_SCHEME_CONSTRUCT(BBMgrWOB_No_Map_Config)
    BBMgrWOB_No_Map_Config(const BB_SCHEME_PARAMS& p, ULONG mark) : BBMgrWOB_No_Map(p, mark) {
        m_dtorLine = "BBMgrWOB_No_Map_Config: dtor\n";
        m_dwBootBadAllowed = m_dwBootReserve;
    }

    void Initialize() override {
        BBMgrWOB_No_Map::Initialize();
        ULONG allowed = m_dwBootReserve;
        if (m_flashapi_p->SpecialFeatureGet("# of Allowable Bad Blocks in Boot Area", &allowed))
            m_dwBootBadAllowed = allowed;
    }

protected:
    int LimitCheck(ULONG dut) override {
        ULONG count = 0;
        for (ULONG k = 0; k < m_bad_listed[dut]; ++k)
            if (m_bad_list[dut][k].block < m_dwBootBlocks) ++count;
        if (count <= m_dwBootBadAllowed) return 0;
        char msg[100];
        std::snprintf(msg, sizeof msg, "Too many bad blocks in Boot Storage Area of SKT%d (%d bad blks)",
                      int(SocketNumChange(dut + 1)), int(count));
        m_flashapi_p->EvtLogPost(msg);
        return m_flashapi_p->SocketFailReport(AlgorithmTypes::READ, UCHAR(1u << dut), 0, 1) == 0 ? 1 : 0;
    }

private:
    ULONG m_dwBootBadAllowed;
};

BB_SCHEME_REGISTER(BBMgrWOB_No_Map_Config, 0xa9, "WOB No Map Config style", "..\\BBMgr_WOB_No_Map_Config")
