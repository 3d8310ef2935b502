// "Qualcomm MSM6100 style": the skip scheme under a class of its own, and the base of the
// multi-partition schemes (the QMP template and its copies, the generic and v2.1 families,
// and partitioned schemes elsewhere). It adds no data; as a scheme it maps, counts and
// reports exactly as "Skip Bad Blocks".
//
// Subclasses inherit from BBMgr_Skip slots 2 (skip translation from block 0), 3 (the
// smaller of the image blocks and the device blocks less the bad-block maximum), 4 (follows
// 3) and 44 (skip translation from a start block) unless they override them, and get a
// no-op NewImageDataNotify. Construct and destroy it as a base.
#pragma once
#include "BBMgr_Skip.h"

class BBMgr_Qualcomm : public BBMgr_Skip {
public:
    using BBMgr_Skip::BBMgr_Skip;
    BB_SCHEME_CONSTRUCT(BBMgr_Qualcomm)

    // 13: nothing.
    void NewImageDataNotify() override;
    // 43: "BBMgr_Qualcomm: dtor\n", then the BBMgr_Skip destructor.
    ~BBMgr_Qualcomm() override;
};
