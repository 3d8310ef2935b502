// Partition template with a stored-table layout: the family of "MPF MECC", the Xilinx and
// MPC8313 table schemes, "MPF IECC", "MPF - Davinci" and the i.MX table schemes. Not a
// registered scheme itself; each scheme of the family is a MpfTableVariant row on it plus
// its own class and registry entry.
//
// Sixteen partitions from the "QMP Partition N Start/End/Length" settings (all 48 required),
// checked partition by partition in this order, each failure 553:
//   End at or beyond the device (also a used partition without an End): "Partition End
//   Address exceeds device size."; End < Start: "Partition Start address exceeds end
//   address."; Size < Length: "Partition length exceeds partition size."; Start at or
//   before the End of the previous used partition: "Partition overlap.".
// A partition is used when its Start is not 0xFFFFFFFF; unused ones may stand between used
// ones. Every block is deselected for programming, then the first Length blocks of every
// used partition selected; in table layout (the row has a table and the first setting,
// "BBT Enabled", is 0) the last used partition is selected from its End down instead and
// holds the tables: logical block dev - 1 (main table) goes to its highest good block,
// logical dev - 2 (mirror) to the next good block below that; no two good blocks there:
// "Too many bad (%d) blocks in partition %d on DUT%d" and the report (READ, bad count,
// 0x4444), both table blocks then unmapped. The partition's selected image blocks keep
// their own numbers where those blocks are good and hold no table; the others move to the
// highest free good blocks of the partition, and with none left they have no block and the
// socket gets the same line and report (once, and not after the reserve report). Unselected
// blocks whose own block now holds something else have no block.
// Every other used partition is skip-mapped per socket from its Start, nothing past its
// End (0xFFFFFFFF there); a socket with more listed bad blocks than the reserve (Size -
// Length) is reported (READ, 0, 1). Blocks outside the partitions map to themselves. A host
// answer 0 to any of these reports makes BadBlocksReadNotify return 1.
//
// Table pages: page 0 of logical dev - 1 and dev - 2, built per socket by the shared writer
// (StoredBbt.h) in the row's format; read back at power-up when the row says so. In table
// layout both table blocks are selected and pre-programmed, so that they reach the device
// whatever the Length and wherever the image ends.
//
// The i.MX forms (rows with the fields after keepInPlace): the table pair in four reserved
// blocks above every partition (the first two good of dev - 1 .. dev - 4, else the report
// (READ, 4 - found, 0x5555)); or the last partition's top four logical blocks mapped top-down
// onto its good blocks (a block more than four below its number, or none left in the
// partition: (READ, bad count, 0x4444)), the partition's other selected blocks placed
// around them as above; or only the main table, from the image's page.
//
// What a derived scheme may add: page rules (PageDataGet, calling this one first), slot 26,
// slot 38; everything else comes from the row. A scheme with settings and a selection of
// its own (the i.MX28 boot area) replaces the hooks below.
#pragma once
#include "BBMgr_Qualcomm.h"
#include "StoredBbt.h"

struct MpfTableVariant {
    enum SelfMapped {
        SELF_NUMBER = 0,          // "SKT:%d, Blocks mapped %d --> %d" for every listed block
        SELF_NOT_USED = 1,        // "--> Not used" for a listed block mapped to itself
        SELF_NOT_USED_DEBUG = 2,  // that line only with a debug level above 1
    };
    const char* name;        // class name in the reader's debug lines
    const char* buildFmt;    // build date, build time, first setting, debug level; NULL none
    const char* firstKey;    // "BBT Enabled", or the scheme's own first setting; NULL none
                             // (the table switch is then 0: tables always)
    bool firstRequired;      // 553 "Missing parameter: %s" when absent
    ULONG firstDefault;      // when not required
    bool debugFirst;         // the debug level is read before the first setting
    const StoredBbtFormat* table;  // NULL: no table, every used partition skip-mapped
    bool readsBack;          // the table reader answers the scan (BB_QueryStyle 2)
    ULONG preProg;           // table blocks pre-programmed in table layout: 1 = logical
                             // dev - 1, 2 = dev - 1 and dev - 2
    bool postDisabled;       // "PageDataGet Blk:..." also when the table switch is off
    UCHAR selfMapped;        // SelfMapped
    UCHAR keepInPlace;       // partitions 0 .. keepInPlace - 1 keep bad blocks in place

    // ---- i.MX forms; the defaults keep the rows above as they are ------------------------
    // Where the tables go: the last partition's top (the template), four reserved blocks
    // above the partitions (every partition skip-mapped), or the last partition's top four
    // logical blocks mapped top-down (only those four selected there).
    enum { PLACE_PARTITION_TOP = 0, PLACE_RESERVED_TOP4 = 1, PLACE_TOPDOWN4 = 2 };
    UCHAR place = PLACE_PARTITION_TOP;
    bool mainOnly = false;       // no mirror: logical dev - 2 is an ordinary block
    bool lastFromStart = false;  // the table partition's Length blocks selected from its Start
    // The listing after the scan: always; partitions and mapped blocks at a debug level
    // other than 0; only the partitions then; never.
    enum { LIST_ALWAYS = 0, LIST_DEBUG = 1, LIST_DEBUG_PARTS = 2, LIST_NONE = 3 };
    UCHAR listing = LIST_ALWAYS;
    // "Debug Messages in Eventlog": preset 1; preset 0; preset 1 and at least 1; not read (0).
    enum { DEBUG_PRESET1 = 0, DEBUG_PRESET0 = 1, DEBUG_AT_LEAST1 = 2, DEBUG_NOT_READ = 3 };
    UCHAR debugRule = DEBUG_PRESET1;
    // The mark list: the template's, or "Bad Block Marker Offset" only (default 5 on an
    // 8-bit 512-word page, else 0; 8-bit code 3 at the default and the offset, 16-bit code 1
    // at the default and offset / 2).
    enum { MARKS_TEMPLATE = 0, MARKS_OFFSET_ONLY = 1 };
    UCHAR marks = MARKS_TEMPLATE;
    // Lines of the table pages: "PageDataGet Blk..." and "Added BB-TABLE..." as the template;
    // only "Added" (every level); none; both on the debug console.
    enum { PAGELINES_TEMPLATE = 0, PAGELINES_ADDED = 1, PAGELINES_NONE = 2, PAGELINES_CONSOLE = 3 };
    UCHAR pageLines = PAGELINES_TEMPLATE;
    // Pages above 0 of the table blocks: the image's; not programmed; erased (0xFF).
    enum { OTHERS_IMAGE = 0, OTHERS_SKIPPED = 1, OTHERS_ERASED = 2 };
    UCHAR otherPages = OTHERS_IMAGE;
    const char* lengthMsg = NULL;    // NULL: "Partition length exceeds partition size."
    const char* reserveMsg = NULL;   // NULL: "Not enough blocks in partition %d on DUT%d \n"
    const char* tooManyMsg = NULL;   // NULL: "Too many bad (%d) blocks in partition %d on DUT%d"
    const char* preProgFmt = NULL;   // NULL: "PreProgram (BB-table) Block # %d "
    const char* searchLine = NULL;   // posted at table page 0 with (0, main words); NULL none
};

class BBMgr_MpfTable : public BBMgr_Qualcomm {
public:
    enum { PARTS = 16, MARK_ENTRIES = 64 };

    // 1: settings, checks, selection, buffers, special marks.
    void Initialize() override;
    // 2: log beyond the device: 552 "Wrong Block # Passed In"; else the map entry per DUT.
    using BBMgr_Skip::BlockNumTranslate;
    int BlockNumTranslate(ULONG log, ULONG* phys) override;
    // 3 (and 4 through BBMgr_Skip): the whole device.
    ULONG NumBlocksProgGet() override { return m_dev_blocks; }
    // 7: the image page; page 0 of the two table blocks in table layout: one table page per
    // socket.
    void PageDataGet(ULONG blk, ULONG pg, DATA_MODE_E& mode, UCHAR** data,
                     ImagePageInfo& info) override;
    // 12: the base check, then the maps and the listing; 1 when the host stopped.
    int BadBlocksReadNotify() override;
    // 20, 21
    int HasSpecialBBmark() override { return 1; }
    USHORT* GetSpecialBBmark() override { return m_pBBmark; }
    // 11: the base, then no table found yet.
    void NewDevicesNotify() override;
    // 22, 23: the table blocks, logical dev - 1 (and dev - 2 with two), while tables are
    // written; none without.
    ULONG GetNumBlocksPreProg() override { return WritesTables() ? m_variant->preProg : 0; }
    int GetPreProgBlock(ULONG index, ULONG* phys) override;
    // 28, 29, 33-36: the stored-table reader when the row reads back.
    int BB_QueryStyle() override { return m_variant->readsBack ? BBMARK_TABLE : BBMARK_DEFAULT; }
    int BB_InitialHandleBBMark() override;
    int BB_TableQueryPage(int idx, int& block, int& page) override;
    int BB_TableAnalyzeResult(int idx, USHORT** perDutPage) override;
    int BB_TableGetNumPages() override { return m_variant->readsBack ? 4 : 0; }
    int BB_GetBadBlockInfo(UCHAR* perBlockDutMask) override;
    // 43: releases every buffer.
    ~BBMgr_MpfTable() override;

    bool IsPartitionUsed(ULONG k) const { return m_partStart[k] != 0xFFFFFFFFu; }
    // The last used partition is the table partition.
    bool TableLayout() const { return m_variant->table != NULL && m_tableSwitch == 0; }
    // The last used partition holds the tables (not so with reserved blocks above it).
    bool TablePartition(ULONG k) const {
        return k + 1 == m_usedCount && TableLayout() &&
               m_variant->place != MpfTableVariant::PLACE_RESERVED_TOP4;
    }
    // Tables have a place: the reserved blocks, or a last partition to hold them.
    bool WritesTables() const {
        return TableLayout() &&
               (m_variant->place == MpfTableVariant::PLACE_RESERVED_TOP4 || m_usedCount > 0);
    }
    // The image blocks selected in partition k: [lo, hi), empty when lo == hi.
    void ImageRange(ULONG k, ULONG& lo, ULONG& hi) const;

    ULONG m_partStart[PARTS];  // 0xFFFFFFFF = unused
    ULONG m_partEnd[PARTS];    // inclusive
    ULONG m_partLength[PARTS];
    ULONG m_partSize[PARTS];   // End - Start + 1
    ULONG m_partBadCnt[MAX_SOCKET_NUM][PARTS];
    USHORT* m_pBBmark;                    // MARK_ENTRIES codes at most, host memory
    ULONG* m_dwBlockMap[MAX_SOCKET_NUM];  // dev entries each, host memory
    const char* m_keyNames[3][PARTS];     // Length, Start, End
    UCHAR* m_pageBuf[MAX_SOCKET_NUM];     // one page (main + spare) each, host memory
    storedbbt::Reader m_reader;           // page index, flags (dev bytes), table blocks
    ULONG m_usedCount;                    // 1 + the highest used partition
    ULONG m_tableSwitch;                  // the row's first setting
    ULONG m_debug;                        // "Debug Messages in Eventlog"
    StoredBbtFormat m_fmt;                // the row's table for this geometry

protected:
    BBMgr_MpfTable(const BB_SCHEME_PARAMS& p, ULONG markOffset, const MpfTableVariant& v);
    // Hooks of Initialize and of the scan, each defaulting to the row's rule.
    // Before the base initialisation: the first setting, the debug level, the build line.
    virtual void ReadFirstSettings();
    // Before a failed partition check raises: check 0 End, 1 Start, 2 Length, 3 overlap.
    virtual void PartitionCheckFailed(int check, ULONG k) { (void)check; (void)k; }
    // After the partition checks: the program selection (I9 - I12).
    virtual void SelectBlocks();
    // Partitions 0 .. this - 1 keep their bad blocks in place.
    virtual ULONG KeepInPlace() const { return m_variant->keepInPlace; }
    // "BB found & ignored ..." for a kept block.
    virtual bool PostKeptInPlace() const { return m_debug > 1; }
    // After the maps are built, before the listing; non-zero when the host stopped.
    virtual int MapsBuilt() { return 0; }
    // One event-log line (cut at 85 characters by the base).
    void Post(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
    bool ListedBad(ULONG dut, ULONG block) const;

    const MpfTableVariant* m_variant;

private:
    int MapBlocks();
    int PlaceTables(ULONG dut, ULONG k, bool reported);
    int PlaceReserved(ULONG dut);
    int PlaceTopDown(ULONG dut, ULONG k, bool reported);
    int PlaceImageBlocks(ULONG dut, ULONG k, ULONG placedLo, const ULONG* taken, ULONG nTaken,
                         bool reported);
    void Report(ULONG dut, ULONG address, ULONG data, int& stop);
    void PrintPartitionTable(int s, int k);
    void PrintMappedBlocks(int s);
    void MarkListBuild();
    void MarkListOffsetOnly();
    void* Alloc(ULONG bytes);
};
