// "Skip with Check image ECC": skip with logical block 0 fixed on block 0, a bad block 0
// accepted, and the erase run through the translation. Block 0 is therefore erased and
// programmed on every socket, bad or not: the target's boot ROM reads it there and its
// image carries the ECC that lets the boot ROM live with the bad bits.
#include <cstdio>

#include "AlgorithmTypes.h"
#include "BBMgr_SkipBlock0Fixed.h"
#include "Kernel.h"

class BBMgr_Skip_with_Check_image_ECC : public BBMgr_SkipBlock0Fixed {
public:
    using BBMgr_SkipBlock0Fixed::BBMgr_SkipBlock0Fixed;
    BB_SCHEME_CONSTRUCT(BBMgr_Skip_with_Check_image_ECC)

    // The base acceptance check without its block-0 rule.
    int BadBlocksReadNotify() override {
        int result = 0;
        for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
            const int skt = int(SocketNumChange(ULONG(i) + 1));
            char msg[100];
            msg[0] = '\0';
            if (m_bad_listed[i] > m_blk_bad_max) {
                std::snprintf(msg, sizeof(msg), "To many bad blocks on Skt%d, need:%d blocks",
                              skt, int(m_bad_listed[i] + 1));
                m_bad_listed[i] = m_blk_bad_max;
            } else {
                for (ULONG k = 0; k < m_bad_listed[i] && k < m_list_capacity; ++k) {
                    const ULONG b = m_bad_list[i][k].block;
                    if (b == 0) continue;
                    if (b >= m_good_area_start && b - m_good_area_start < m_good_area_blocks) {
                        std::snprintf(msg, sizeof(msg),
                                      "Bad block in Required good block area on Skt%d", skt);
                        break;
                    }
                }
            }
            if (msg[0] == '\0') continue;
            m_flashapi_p->EvtLogPost(msg);
            if (m_flashapi_p->SocketFailReport(AlgorithmTypes::READ, UCHAR(1u << i), 0, 1) == 0)
                result = 1;
        }
        return result;
    }
    int NeedBBMStyleErase() override { return 1; }
    ~BBMgr_Skip_with_Check_image_ECC() override {
        dbgprintf("BBMgr_Skip_with_Check_image_ECC: dtor\n");
    }
};

BB_SCHEME_REGISTER(BBMgr_Skip_with_Check_image_ECC, 0xfe, "Skip with Check image ECC",
                   "..\\BBMgr_Skip_with_Check_image_ECC")
