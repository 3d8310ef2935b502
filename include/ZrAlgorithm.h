// The algorithm interfaces the host drives. Virtual operations are declared in table
// order; whatever an algorithm does not provide raises ERR_NOT_SUPPORTED (33).
#pragma once
#include "AlgorithmTypes.h"
#include "DevRecords.h"
#include "FlashProgAPI.h"
#include "ImagePageInfo.h"
#include "Types.h"

class ZrAlgorithm {
public:
    ZrAlgorithm(DEVPARMS* parms, DEVPINS* pins);
    ZrAlgorithm(DEVPARMS* parms, DEVPINS* pins, AlgorithmTypes::ALGO_TYPE_E type,
                PROG_API_TYPE_E apiType);

    virtual void ProgApiPtrSet(ProgAPI* api);                   // 1
    virtual void Initialize();                                  // 2
    virtual DEVPARMS* GetDevParms();                            // 3
    virtual DEVPINS* GetDevPins();                              // 4
    virtual AlgorithmTypes::ALGO_TYPE_E AlgoTypeGet();          // 5
    virtual PROG_API_TYPE_E APITypeGet();                       // 6
    virtual void PowerUp();                                     // 7
    virtual void PowerDown();                                   // 8

    // Destroys an algorithm the host holds, by its type (pool objects go back to the pool).
    static void AlgorithmDestruct(ZrAlgorithm* alg);

protected:
    // Destruction goes through AlgorithmDestruct only.
    ~ZrAlgorithm() {}

public:
    ProgAPI* m_pProgApi;
    DEVPARMS* m_pDevParms;
    DEVPINS* m_pDevPins;
    u32 m_dwAlgoType;  // ALGO_TYPE_E in bits 15-0, ALGO_TYPE_POOL_FLAG in bit 31
    PROG_API_TYPE_E m_eApiType;
    // Board words, zero until Initialize.
    hw::BusAddr m_dwBoardBase1, m_dwGangPort1, m_dwBoardBase2, m_dwGangPort2;
    hw::BusAddr m_dwBoardBase3, m_dwGangPort3, m_dwGangCompareReg, m_dwGangCompareMaskReg;
};

class FlashAlg : public ZrAlgorithm {
public:
    FlashAlg(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sects);

    void ProgApiPtrSet(ProgAPI* api) override;
    void PowerUp() override;
    void PowerDown() override;
    virtual int IDCheck();                       // 9
    virtual int BlankCheck();                    // 10
    virtual int Erase();                         // 11
    virtual int Program();                       // 12
    virtual int Protect();                       // 13
    virtual int Verify();                        // 14
    virtual DEVSECTORS* GetDevSectors();         // 15
    virtual ULONG GetNumSectors();               // 16
    virtual int Read();                          // 17
    virtual int Function1(void* p, int n);       // 18
    virtual int Function2(void* p, int n);       // 19
    virtual int Function3(void* p, int n);       // 20
    virtual int Op1(void* p, int n);             // 21
    virtual int Op2(void* p, int n);             // 22
    virtual int Op3(void* p, int n);             // 23
    virtual int EraseBlock(int block);           // 24
    virtual int ProgramBlock(int block);         // 25
    virtual int ProtectBlock(int block);         // 26

protected:
    ~FlashAlg() {}
    // Raises ERR_NOT_SUPPORTED through the host under the given source name.
    [[noreturn]] void NotSupported(u16 line, const char* source);

public:
    FlashProgAPI* m_pFlashApi;
    DEVSECTORS* m_pDevSectors;
};

class AlgImagePaging {
public:
    virtual ~AlgImagePaging() {}                                            // 1
    virtual int Program(ImagePageInfo& info) = 0;                           // 2
    virtual int Verify(ImagePageInfo& info) = 0;                            // 3
    virtual int VerifySecProt() = 0;                                        // 4
    virtual int Read(ImagePageInfo& info) = 0;                              // 5
    virtual bool IsSupported(AlgorithmTypes::ALG_SUPPORT_QUERY_E q, void** out);  // 6
};

class Alg64 {
public:
    Alg64() : m_pDevSectorGroups(NULL), m_pDevParms64(NULL) {}
    virtual DEVSECTORGROUPS* GetDevSectorGroups() { return m_pDevSectorGroups; }  // 1
    virtual DEVPARMS_64* GetDevParms64() { return m_pDevParms64; }                // 2
    virtual ~Alg64() {}                                                           // 3

    DEVSECTORGROUPS* m_pDevSectorGroups;
    DEVPARMS_64* m_pDevParms64;
};

class FlashAlg64 : public AlgImagePaging, public FlashAlg, public Alg64 {
public:
    FlashAlg64(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sects);
    ~FlashAlg64() override {}

    // FlashAlg side.
    void PowerUp() override;
    void PowerDown() override;
    int IDCheck() override;
    int BlankCheck() override;
    int Erase() override;
    int Protect() override;
    int Function1(void* p, int n) override;
    int Function2(void* p, int n) override;
    int Function3(void* p, int n) override;
    int Op1(void* p, int n) override;
    int Op2(void* p, int n) override;
    int Op3(void* p, int n) override;
    int EraseBlock(int block) override;
    int ProgramBlock(int block) override;
    int ProtectBlock(int block) override;
    // Image-paging side.
    int Program(ImagePageInfo& info) override;
    int Verify(ImagePageInfo& info) override;
    int VerifySecProt() override;
    int Read(ImagePageInfo& info) override;
    virtual int ReadSecProt();  // 7

    using FlashAlg::Program;
    using FlashAlg::Verify;
    using FlashAlg::Read;

    // The full object behind the ZrAlgorithm pointer the host holds.
    static FlashAlg64* FromZr(ZrAlgorithm* alg) {
        return static_cast<FlashAlg64*>(static_cast<FlashAlg*>(alg));
    }
};
