// Partition list of the XSR-style schemes: partitions 1 to 31 from the settings "Partition n
// ID", "Partition n Attribute", "Partition n Start", "Partition n Length", read in that order
// up to the first missing setting, which ends the list (no error: the job goes on). When the
// list ends early the event log gets "Partition info number is %d \n" and, when a partition
// was read, "Last partition info = ..." with the last one read.
//
// The partition page lists the entries XsrPartitionsTable fills: never more than were read.
// Start and length are given in bytes when "Partition Table Format start size" (read once per
// entry) is non-zero, and then turned into blocks of main-area bytes.
#pragma once
#include "BadBlockMgr.h"
#include "GbbmFormat.h"

struct XsrPartitions {
    ULONG id[GBBM_PART_ENTRIES];
    ULONG attr[GBBM_PART_ENTRIES];
    ULONG start[GBBM_PART_ENTRIES];
    ULONG length[GBBM_PART_ENTRIES];
    ULONG read;                             // complete partitions read
    ULONG table[GBBM_PART_ENTRIES][4];      // the page's entries: ID, attribute, start, length
};

// Reads the list (values of an incomplete partition stay in the arrays, not counted); the
// count read. debugLines: the per-entry debug line of the GBBM2 XSR scheme.
ULONG XsrPartitionsRead(BadBlockMgr& m, XsrPartitions& p, bool debugLines);
// 1 + the partitions read with non-zero start and length, never more than were read.
ULONG XsrPartitionsListed(const XsrPartitions& p);
// table[0 .. count-1] from the values; a count above the partitions read is cut to them.
void XsrPartitionsTable(BadBlockMgr& m, XsrPartitions& p, ULONG count, u16 line, const char* file);
#define XSR_PARTITIONS_TABLE(P, COUNT) XsrPartitionsTable(*this, (P), (COUNT), __LINE__, __FILE_NAME__)
