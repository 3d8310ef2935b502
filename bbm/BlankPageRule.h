// Blank-page rule of the MLC schemes: in a program operation (host operation code 3) a page
// of the image whose bytes are all 0xFF, main and spare, is not programmed on any socket.
// Under every other operation code (program with its own verify step, verify, read) the
// page is handed over, so a verify finds the erased page equal to its 0xFF data. The whole
// page is compared on either bus width: a page with one byte other than 0xFF is programmed.
#pragma once
#include "BadBlockMgr.h"

namespace bbblank {

// True when the page (m_page_bytes bytes at data) is to be left unprogrammed now.
bool SkipPage(const BadBlockMgr& m, const UCHAR* data);

}  // namespace bbblank
