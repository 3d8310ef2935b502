// Temporary stand-ins for the operations of StdNand that are not written yet (initial
// bad-block handling, erase, blank check, program, verify, read, OTP, Turbo-Lane). Each
// one goes away when its real definition lands; until then an operation raises
// ERR_NOT_SUPPORTED, and the few helpers that power-up and Initialize need do their plain
// job.
#include "ErrorCodes.h"
#include "NANDHardwareAPI.h"
#include "StdNand.h"

#define STDNAND_NOT_YET() NotSupported(__LINE__, "StdNand")

int StdNand::BlankCheck() { STDNAND_NOT_YET(); }
int StdNand::Erase() { STDNAND_NOT_YET(); }
int StdNand::Protect() { STDNAND_NOT_YET(); }
int StdNand::Program(ImagePageInfo&) { STDNAND_NOT_YET(); }
int StdNand::Verify(ImagePageInfo&) { STDNAND_NOT_YET(); }
int StdNand::VerifySecProt() { STDNAND_NOT_YET(); }
int StdNand::Read(ImagePageInfo&) { STDNAND_NOT_YET(); }
int StdNand::ReadSecProt() { STDNAND_NOT_YET(); }
int StdNand::ProgStatusCheck() { STDNAND_NOT_YET(); }
int StdNand::GetProgResult(ULONG, ULONG*, ULONG) { STDNAND_NOT_YET(); }
int StdNand::EraseBlock(ULONG, ULONG*, ULONG*) { STDNAND_NOT_YET(); }
int StdNand::ProgramBlock_Std(ImagePageInfo&, ULONG, ULONG*) { STDNAND_NOT_YET(); }
int StdNand::ProgramBlock_SM(ImagePageInfo&, ULONG, ULONG*) { STDNAND_NOT_YET(); }
int StdNand::VerifyBlock_Std(ImagePageInfo&, ULONG, ULONG*) { STDNAND_NOT_YET(); }
int StdNand::VerifyBlock_SM(ImagePageInfo&, ULONG, ULONG*) { STDNAND_NOT_YET(); }
int StdNand::PreProgVeriBlocks() { STDNAND_NOT_YET(); }
int StdNand::BlankCheckOTP() { STDNAND_NOT_YET(); }
int StdNand::ProgramOTP(ImagePageInfo&) { STDNAND_NOT_YET(); }
int StdNand::VerifyOTP(ImagePageInfo&) { STDNAND_NOT_YET(); }
int StdNand::ReadOTP(ImagePageInfo&) { STDNAND_NOT_YET(); }
int StdNand::PageProgramDut(int, ULONG, ULONG*, ULONG, UCHAR*, ULONG) { STDNAND_NOT_YET(); }

// Power-up ends with this: nothing is pre-programmed until the program path exists.
int StdNand::PreProgVeriBlocksFlagRestore() { return 0; }

// Initialize's Turbo-Lane gate asks this for every selected block.
int StdNand::QueryExpOnChipECCState(int block) {
    int state = m_bb_mgr_p->QueryExpOnChipECCState(block);
    if (m_bHardwareECC) state |= 0xF;
    return state;
}
