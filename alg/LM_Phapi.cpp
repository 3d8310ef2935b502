// Board layer (first cut: registration, pool and error raising; the rest follows).
#include "LM_Phapi.h"

#include <cstdlib>

#include "ErrorCodes.h"
#include "Kernel.h"

FlashProgAPI* LM_Phapi::m_flashapi_p = nullptr;
bool LM_Phapi::m_initialized = false;
BadBlockMgr* LM_Phapi::m_BBMgr_p = nullptr;
ZrAlgorithm* LM_Phapi::m_ZrAlg_p = nullptr;

namespace {
constexpr UINT kPoolBytes = 14336;
alignas(8) unsigned char PsHeapBuff[kPoolBytes];
unsigned char* pPsElements[15];
int pPSCurPtrNum = 0;
}  // namespace

LM_Phapi theLM_Phapi;

LM_Phapi::LM_Phapi() : m_nSavedFPGAWS(8), m_nBoardType(0), m_bDebugToEvtLog(false) {
    for (auto& e : m_SocketFailStatus) e = {AlgorithmTypes::NO_OP, 0};
}

void LM_Phapi::LMRegisterAPI(FlashProgAPI* api) {
    if (api == nullptr) return;
    m_flashapi_p = api;
}

void* LM_Phapi::AlignedBufGet(UINT size) {
    if (pPSCurPtrNum == 0) pPsElements[0] = PsHeapBuff;
    if (pPSCurPtrNum >= 14) {
        ExceptionThrow(ERR_POOL_EXHAUSTED, __LINE__, "LM_Phapi", "too many elements allocated");
        return nullptr;
    }
    if (size == 0) size = 1;
    unsigned char* start = pPsElements[pPSCurPtrNum];
    UINT used = UINT(start - PsHeapBuff);
    UINT end = (used + size + 3u) & ~3u;
    if (end > kPoolBytes || end < used) {
        ExceptionThrow(ERR_POOL_EXHAUSTED, __LINE__, "LM_Phapi", "unable to alloc bytes");
        return nullptr;
    }
    pPsElements[++pPSCurPtrNum] = PsHeapBuff + end;
    return start;
}

void LM_Phapi::AlignedBufFree(void*) {
    if (pPSCurPtrNum > 0) --pPSCurPtrNum;
}

void LM_Phapi::ExceptionThrow(UINT code, u16 line, const char* file, const char* msg) {
    if (m_flashapi_p != nullptr) m_flashapi_p->ExceptionThrow(code, line, file, msg);
    if (msg)
        dbgprintf("Error at %s line %d: %s\n", file, line, msg);
    else
        dbgprintf("Error at %s line %d\n", file, line);
}

void ExcErrorMsg(UINT code, u16 line, const char* file, const char* msg) {
    LM_Phapi::ExceptionThrow(code, line, file, msg);
    std::abort();
}
