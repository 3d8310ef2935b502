// Skip schemes with a fixed place for logical block 0 (on BBMgr_Skip): logical 0 is
// physical block 0 on every socket, bad or not, where the target's boot ROM looks for it;
// every other logical block takes the skip rule, a bad block 0 counted like any other (so
// with block 0 bad, logical 1 lands on the second good block).
#pragma once
#include "BBMgr_Skip.h"

class BBMgr_SkipBlock0Fixed : public BBMgr_Skip {
public:
    using BBMgr_Skip::BBMgr_Skip;
    using BBMgr_Skip::BlockNumTranslate;
    // 44
    int BlockNumTranslate(ULONG logical, ULONG* phys, ULONG start) override;
};
