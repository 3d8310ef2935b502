#include "EccUbi.h"

#include "Crc.h"

namespace {

const Crc& UbiCrc() {
    static const Crc c(Crc::Params{32, 0x04C11DB7u, true, true, 0xFFFFFFFFu, 0});
    return c;
}

}  // namespace

ULONG UbiCrc32(ULONG crc, const UCHAR* buf, ULONG len) {
    // The register of a reflected catalogue CRC is the UBI register as it stands.
    return UbiCrc().Update(u32(crc), buf, len);
}
