// Thin codes of single schemes on the shared BCH core: see EccBchSchemes.h.
#include "EccBchSchemes.h"

#include <cstring>

#include "EccBchCore.h"

namespace {

const BchEncoder& NuvikCode() {
    static const BchEncoder e(0x201B, 8, BCH_ECC_DATA_BYTES, BchEncoder::MSB_FIRST);
    return e;
}

const BchEncoder& LoqCode() {
    static const BchEncoder e(0x4443, 12, IGENBCH_MESSAGE_BYTES, BchEncoder::LSB_FIRST);
    return e;
}

}  // namespace

// Both codes are fixed and checked by the tests; an unusable encoder leaves zero parity
// (Encode's failure form) rather than stale bytes.
void bch_ecc(const UCHAR* data, UCHAR* parity) {
    if (!NuvikCode().Encode(data, BCH_ECC_DATA_BYTES, parity))
        std::memset(parity, 0, BCH_ECC_PARITY_BYTES);
}

void iGenBch(const UCHAR* message, UCHAR* parity) {
    if (!LoqCode().Encode(message, IGENBCH_MESSAGE_BYTES, parity))
        std::memset(parity, 0, IGENBCH_PARITY_BYTES);
}
