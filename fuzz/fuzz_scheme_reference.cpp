// Fuzz entry of the reference schemes "None" and "Skip Bad Blocks" (the first input byte
// picks one), also the working example of the scheme fuzz skeleton (SchemeFuzz.h).
#include "SchemeFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    schemefuzz::Setup s;
    s.id = (size > 0 && (data[0] & 1)) ? 0x1 : 0x0;
    s.geo = schemetest::Geometry::SmallPage();  // small blocks: inputs fill several
    return schemefuzz::RunImage(s, data, size);
}
