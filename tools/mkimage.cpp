// Writes a deterministic test image: pages of 2048 data and 64 spare bytes in image order.
// Data bytes are pseudo-random; spare bytes 0-1 (where bad-block marks sit) stay 0xFF.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: mkimage OUT BLOCKS [SEED]\n");
        return 2;
    }
    long blocks = std::strtol(argv[2], nullptr, 10);
    unsigned long seed = argc > 3 ? std::strtoul(argv[3], nullptr, 0) : 1;
    if (blocks < 1 || blocks > 1024) {
        std::fprintf(stderr, "mkimage: BLOCKS must be 1 to 1024\n");
        return 2;
    }
    FILE* f = std::fopen(argv[1], "wb");
    if (!f) {
        std::perror(argv[1]);
        return 2;
    }
    uint32_t x = uint32_t(seed) * 2654435761u + 1;
    std::vector<unsigned char> page(2112);
    for (long p = 0; p < blocks * 64; ++p) {
        for (size_t i = 0; i < page.size(); ++i) {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            page[i] = (unsigned char)(x >> 24);
        }
        page[2048] = page[2049] = 0xFF;
        if (std::fwrite(page.data(), 1, page.size(), f) != page.size()) {
            std::perror(argv[1]);
            return 2;
        }
    }
    return std::fclose(f) == 0 ? 0 : 2;
}
