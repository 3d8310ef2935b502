// Composite frame of the two schemes that put a FlashFX 4.1 file system ("Datalight FlashFX
// Pro 4.1", 0xd2) behind another scheme on one chip: "Monahans_FX41_MIX" (0xec, Monahans
// boot blocks in front) and "Qualcomm V2.1 FlashFXPro 4" (0x117, Qualcomm v2.1 partitions,
// the last one the file system).
//
// The composite builds both inner schemes through the registry in its Initialize (once; a
// second Initialize reuses them), owns them and hands every call to the one that holds the
// block: the lower scheme over the whole device, the FlashFX scheme over a device whose
// block 0 is chip block F (the FlashFX base). With N + 2 the FlashFX scheme's blocks, its
// two map blocks (its last two logical blocks) are the composite's logical t and t + 1,
// t = N + 2 + F - 2; page 0 of each carries the target's tag FF FF 8A 0C 13 0F BB BB in spare
// bytes 0-7, over what the FlashFX scheme wrote there (on x8 and x16 alike). The map blocks
// are the blocks the algorithm writes before the job, so they reach the device whether or
// not the host's image does.
//
// The pool releases last in, first out: the composite is placed first and its destructor
// releases the FlashFX scheme, then the lower one, before its own block goes.
//
// A socket the FlashFX scheme refused has no block there (0xFFFFFFFF): the base F is never
// added to it.
#pragma once
#include "BadBlockMgr.h"

class BBMgr_Fx41Composite : public BadBlockMgr {
public:
    // What the two composites differ in besides their settings.
    struct Layout {
        const char* name;        // the class, for the debug lines
        ULONG lowId;             // the lower scheme's ID
        const char* lowMissing;  // 553 when the lower scheme is missing at Initialize
        bool lowSeesAll;         // the lower scheme lists every bad block (else those below F)
    };

    // Builds a registered scheme by ID, posting "Bad blocking scheme = " and its name:
    // 553 "Unsupported ID=0x%2X" when none has the ID, "Error, BBM not contructed" when its
    // name or its object cannot be had; those errors name file (the composite's scheme),
    // this unit when NULL.
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params, int id, const char* file = NULL);

    int BlockNumTranslate(ULONG log, ULONG* phys) override;                 // 2
    ULONG NumBlocksProgGet() override;                                     // 3
    ULONG NumBlocksReadGet() override { return NumBlocksProgGet(); }       // 4
    void PageDataGet(ULONG blk, ULONG pg, DATA_MODE_E& mode, UCHAR** data,
                     ImagePageInfo& info) override;                        // 7
    void PageDataGetRead(ULONG blk, ULONG pg, UCHAR*& data, ImagePageInfo& info) override;  // 8
    int ReportBadBlock(USHORT mask, ULONG blk) override;                   // 9
    void NewDevicesNotify() override;                                      // 11
    int BadBlocksReadNotify() override;                                    // 12
    // 22, 23: the map blocks t and t + 1, written whether or not the host's image reaches
    // them (the FlashFX scheme's own declaration is in its numbering, so it is not asked).
    ULONG GetNumBlocksPreProg() override { return m_fx41_bbm != NULL ? 2 : 0; }
    int GetPreProgBlock(ULONG index, ULONG* phys) override;
    ~BBMgr_Fx41Composite() override;                                       // 43

protected:
    BBMgr_Fx41Composite(const BB_SCHEME_PARAMS& p, ULONG mark, const Layout& l)
        : BadBlockMgr(p, mark), m_layout(l) {}

    // The part of Initialize after the composite's settings: builds and initialises both
    // inner schemes, the FlashFX one over [fxBase, fxEnd) with fxImage image blocks, and
    // selects the map blocks. lowEnd: logical blocks below it go to the lower scheme;
    // dataOffset: the FlashFX scheme's logical l sits at composite logical l + fxBase +
    // dataOffset (its map blocks at t and t + 1 whatever the offset).
    void InnersStart(ULONG fxBase, ULONG fxEnd, ULONG fxImage, ULONG lowEnd, ULONG dataOffset);
    // Logical block t, the first map block (0 before Initialize).
    ULONG MapBlock();

    const Layout& m_layout;
    BadBlockMgr* m_low_bbm = NULL;   // the lower scheme
    BadBlockMgr* m_fx41_bbm = NULL;  // the FlashFX 4.1 scheme
    ULONG m_fxBase = 0;              // F
    ULONG m_fxEnd = 0;               // chip blocks of the FlashFX area end here
    ULONG m_lowEnd = 0;
    ULONG m_dataOffset = 0;

private:
    BB_SCHEME_PARAMS Record(ULONG devBlocks, ULONG imgBlocks) const;
};
