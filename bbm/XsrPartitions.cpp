// Partition list of the XSR-style schemes (see XsrPartitions.h).
#include "XsrPartitions.h"

#include <cstdio>
#include <cstring>

#include "Kernel.h"

ULONG XsrPartitionsRead(BadBlockMgr& m, XsrPartitions& p, bool debugLines) {
    static const char* const kField[4] = {"ID", "Attribute", "Start", "Length"};
    p.read = 0;
    for (ULONG i = 0; i < GBBM_PART_ENTRIES; ++i) {
        ULONG* dst[4] = {&p.id[i], &p.attr[i], &p.start[i], &p.length[i]};
        bool complete = true;
        for (int f = 0; f < 4 && complete; ++f) {
            char key[40];
            std::snprintf(key, sizeof key, "Partition %u %s", unsigned(i + 1), kField[f]);
            // A missing setting ends the list; asked without raising, so no error is left
            // with the host for a list that is meant to end there.
            complete = m.m_flashapi_p->SpecialFeatureGet(key, dst[f]) != 0;
        }
        if (!complete) {
            char line[160];
            std::snprintf(line, sizeof line, "Partition info number is %d \n", int(i));
            m.m_flashapi_p->EvtLogPost(line);
            if (i > 0) {
                const ULONG j = i - 1;
                const int n = std::snprintf(line, sizeof line,
                                            "Last partition info = %d, ID = %4X, Attribute = %4X, Start = %4X, m_Length = %4X, \n",
                                            int(i), unsigned(p.id[j]), unsigned(p.attr[j]), unsigned(p.start[j]),
                                            unsigned(p.length[j]));
                m.MgrLogMsg(line, n);
            }
            return p.read;
        }
        p.read = i + 1;
        if (debugLines)
            dbgprintf("m_Partition = %d, m_dwDevicePartitionID = %4X, m_dwDevicePartitionAttribute = %4X, "
                      "m_dwDevicePartitionStart = %4X, m_dwDevicePartitionLength = %4X, \n",
                      int(i), unsigned(p.id[i]), unsigned(p.attr[i]), unsigned(p.start[i]), unsigned(p.length[i]));
    }
    return p.read;
}

ULONG XsrPartitionsListed(const XsrPartitions& p) {
    ULONG n = 1;
    for (ULONG j = 0; j < p.read; ++j) n += p.start[j] != 0 && p.length[j] != 0;
    return n < p.read ? n : p.read;
}

void XsrPartitionsTable(BadBlockMgr& m, XsrPartitions& p, ULONG count, u16 line, const char* file) {
    if (count > p.read) count = p.read;
    const ULONG blockBytes = m.m_pages_per_blk * m.m_main_words * m.m_dev_word_size;
    for (ULONG j = 0; j < count; ++j) {
        ULONG bytes = 0;
        m.SFValueGetPrivate("Partition Table Format start size", &bytes, line, m.UnitFile(file));
        const bool inBytes = bytes != 0 && blockBytes != 0;
        p.table[j][0] = p.id[j];
        p.table[j][1] = p.attr[j];
        p.table[j][2] = inBytes ? p.start[j] / blockBytes : p.start[j];
        p.table[j][3] = inBytes ? p.length[j] / blockBytes : p.length[j];
    }
}
