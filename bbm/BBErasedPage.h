// Erased-page skip of program jobs: in a program operation (the host's current operation
// code 3) a page whose image bytes are all 0xFF is handed over as no data for every
// socket, so it is neither programmed nor compared and stays erased. Under any other
// operation code (a program job with its own verify step, verify, read) every page comes
// with its data: a later verify finds the skipped page erased, which equals its data.
// The comparison covers the whole page (main and spare bytes on either bus width): a page
// is skipped only when all of its bytes are 0xFF.
#pragma once
#include "BadBlockMgr.h"

// The 0xFF page the image page is compared with, from the runtime heap (NULL on failure);
// released with BBErasedPageFree.
UCHAR* BBErasedPageAlloc(ULONG bytes);
void BBErasedPageFree(UCHAR*& page);
// Applies the rule to data[0] (mode DATA_MODE_SAME): NULLs data[0..3] and prints
// "Page Skip on Blk = %d, Page = %d\n" when the page is skipped. True when skipped.
bool BBErasedPageSkip(FlashProgAPI* api, const UCHAR* ffPage, ULONG bytes, ULONG blk,
                      ULONG page, UCHAR** data);

// Any byte of image block blk (main and spare) other than 0xFF, read through ImageBufGet.
// The programming range can run past the host's image: where the host gives no more bytes
// the block holds nothing. A block past the 4 GB the reader's offsets reach raises 552.
bool BBImageBlockHasData(BadBlockMgr& m, ULONG blk, u16 line, const char* file);
#define BB_IMAGE_BLOCK_HAS_DATA(BLK) BBImageBlockHasData(*this, (BLK), __LINE__, __FILE_NAME__)
