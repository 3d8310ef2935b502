#include "EccUbi.h"

#include "Crc.h"
#include "EccBchCore.h"

namespace {

const Crc& UbiCrc() {
    static const Crc c(Crc::Params{32, 0x04C11DB7u, true, true, 0xFFFFFFFFu, 0});
    return c;
}

const BchEncoder& Bch4M14() {
    static const BchEncoder e(0x5803, 4, UBI_BCH4_MESSAGE_BYTES, BchEncoder::MSB_FIRST);
    return e;
}

}  // namespace

ULONG UbiCrc32(ULONG crc, const UCHAR* buf, ULONG len) {
    // The register of a reflected catalogue CRC is the UBI register as it stands.
    return UbiCrc().Update(u32(crc), buf, len);
}

void UbiSpareBch4(const UCHAR* message521, UCHAR* code7) {
    Bch4M14().Encode(message521, UBI_BCH4_MESSAGE_BYTES, code7);
}
