// Core of the boot-header skips "Skip_MX31" and "Skip_MX51" (boot header family): skip from
// block 0 for the lower image, the four top logical blocks on each socket's four highest good
// blocks, a band of maxBad blocks below them left out of the selection, and the RVN boot
// header (RvnHeader.h) of image block dev - 4 read once into area 0 of the host's work space,
// copied per socket into areas 1-4 at each scan and patched there from the socket's map.
// Each scheme keeps its page shape, its codes and its messages; the map, the header read and
// the checks that the header's blocks lie on the device are here once.
#pragma once
#include "BBMgr_Skip.h"
#include "RvnHeader.h"

class BBMgr_RvnSkip : public BBMgr_Skip {
public:
    struct Layout {
        const char* name;  // in the scheme's own messages ("Skip_MX31")
        ULONG area;        // header bytes: its pages of main + spare bytes
        ULONG chunkSpare;  // bytes after each 512-byte chunk of the header
    };

    using BBMgr_Skip::BlockNumTranslate;
    // 2: the socket's map; no block past the device.
    int BlockNumTranslate(ULONG log, ULONG* phys) override;
    ULONG NumBlocksProgGet() override { return m_dev_blocks; }
    ULONG NumBlocksReadGet() override { return NumBlocksProgGet(); }
    // 11: the base, then a fresh copy of the image's header for every socket.
    void NewDevicesNotify() override;
    ~BBMgr_RvnSkip() override;

protected:
    BBMgr_RvnSkip(const BB_SCHEME_PARAMS& p, ULONG markOffset, const Layout& l);

    // The band and the four top blocks on the device; the four maps.
    void MapsAlloc();
    // Header area from the work space, filled from image block dev - 4; false when its
    // signature does not match (the scheme reports that its own way). The records are read
    // and checked when it matches.
    bool HeaderRead();
    // Maps from the lists, then each socket's header copy patched from its map.
    void HeadersPatch();
    UCHAR* Area(ULONG n) { return m_ws + m_layout.area * n; }

    const Layout& m_layout;
    ULONG m_pageBytes, m_blockBytes;
    ULONG* m_map[MAX_SOCKET_NUM] = {};
    rvn::Record m_rec[rvn::RECORDS] = {};
    UCHAR* m_ws = NULL;
};
