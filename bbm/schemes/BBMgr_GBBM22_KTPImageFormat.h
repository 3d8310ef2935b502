// Samsung GBBM family: GBBM 2.2 for the KTP image format, the template of the GBBM 2.2
// schemes (the Udra scheme derives from it). Six control blocks per socket, a partition page
// from "NumOfPartEntry" and the "Partition n ..." settings, an information page, four-sector
// maps and, on 2048-byte pages, the inverted Hamming code of every placed sector in its
// chunk. The 28 built pages are carved from the host's work space.
#pragma once
#include "GbbmSkeleton.h"

class BBMgr_GBBM22_KTPImageFormat : public BBGbbmMgr {
public:
    BBMgr_GBBM22_KTPImageFormat(const BB_SCHEME_PARAMS& p, ULONG markOffset)
        : BBMgr_GBBM22_KTPImageFormat(p, markOffset, "BBMgr_GBBM22_KTPImageFormat") {}
    BB_SCHEME_CONSTRUCT(BBMgr_GBBM22_KTPImageFormat)
    ~BBMgr_GBBM22_KTPImageFormat() override;

    void Initialize() override;
    void PageDataGet(ULONG blk, ULONG page, DATA_MODE_E& mode, UCHAR** data,
                     ImagePageInfo& info) override;
    int PCBBufferGenerate() override;

    // "NumOfPartEntry" and the four settings of each of its partitions.
    void InitializePartInfo();

    ULONG m_num_part_entry = 0;
    ULONG m_part_id[GBBM_PART_ENTRIES] = {};
    ULONG m_part_attr[GBBM_PART_ENTRIES] = {};
    ULONG m_part_start[GBBM_PART_ENTRIES] = {};
    ULONG m_part_length[GBBM_PART_ENTRIES] = {};
    ULONG m_partition_table[GBBM_PART_ENTRIES][4] = {};
    ULONG m_epia_id = 0;
    ULONG m_epia_size = 0;
    UCHAR m_epia_inf[2 * GBBM_INFO_FIELD] = {};

protected:
    // For the schemes that are this one under another name (their ctor and dtor lines).
    BBMgr_GBBM22_KTPImageFormat(const BB_SCHEME_PARAMS& p, ULONG markOffset, const char* name);

private:
    const char* m_name;
};
