// NAND command engine, CPU path: control pins and one bus cycle per register access.
#include "NANDHardwareAPI.h"

#include "ErrorCodes.h"
#include "LM_Phapi.h"

namespace {
const char kFile[] = "NANDHardwareAPI_Pins.cpp";

inline unsigned Popcount16(u32 v) { return unsigned(__builtin_popcount(v & 0xFFFFu)); }

inline bool Aligned4(const void* p, ULONG n) {
    return ((reinterpret_cast<uintptr_t>(p) | n) & 3u) == 0;
}
}  // namespace

// ---- pins -------------------------------------------------------------------------------

void NANDHardwareAPI::InitPins(PIN_NAME_E ce, PIN_NAME_E we, PIN_NAME_E oe, PIN_NAME_E ale,
                               PIN_NAME_E cle) {
    m_pinCE = ce;
    m_pinWE = we;
    m_pinOE = oe;
    m_pinALE = ale;
    m_pinCLE = cle;
    m_CtrlSwitchMask1 = 0;
    m_CtrlSwitchMask2 = 0;
    *m_SM_PIN_SWITCH_REG = 0;
    m_flashapi_p->HWConfigSet(0x10);

    if (m_bLegacyAdapter) {
        theLM_Phapi.SetNandLegacyMode(true);
        *m_LegacyPinReg |= 0xFu;
        *m_LegacyPinReg |= 0x30u;
        *m_LegacyPinReg &= ~0xC0u;
        *m_AuxReg &= u16(~0x3u);
        m_CLE_Bits = 0x10;
        m_ALE_Bits = 0x20;
        *m_BusModeReg |= u16(0x100);
        m_CtrlSwitchMask1 = 0xF0;
        m_CtrlSwitchMask2 = 0;
        if (we != 0xA6 || oe != 0xA7 || ale != 0xA5 || cle != 0xA4)
            ExceptionThrow(ERR_INTERNAL, __LINE__, kFile, NULL);
    } else {
        if (oe == 5 || oe == 9) {
            m_CtrlSwitchMask2 |= 0x1;
        } else if (oe == 187) {
            *m_PinRoutingReg = u16((*m_PinRoutingReg & ~0xFFFu) | 0x800u);
            m_CtrlSwitchMask1 |= 0x08000000;
            *m_SM_PIN_SWITCH_REG |= 0x00400000u;
        } else {
            ExceptionThrow(ERR_NOT_SUPPORTED, __LINE__, kFile, "unsupported setting for OE pin");
        }
        if (we == 6 || we == 10) {
            m_CtrlSwitchMask2 |= 0x2;
        } else if (we == 186) {
            *m_PinRoutingReg = u16((*m_PinRoutingReg & ~0x3FFu) | 0x100u);
            m_CtrlSwitchMask1 |= 0x04000000;
        } else {
            ExceptionThrow(ERR_NOT_SUPPORTED, __LINE__, kFile, "unsupported setting for WE pin");
        }
        if (!m_bSpeedUpInstalled) {
            if (ale < 160 || ale > 191)
                ExceptionThrow(ERR_NOT_SUPPORTED, __LINE__, kFile, "unsupported setting for ALE pin");
            if (cle < 160 || cle > 191)
                ExceptionThrow(ERR_NOT_SUPPORTED, __LINE__, kFile, "unsupported setting for CLE pin");
            m_ALE_Bits = 1u << (ale - 160);
            m_CLE_Bits = 1u << (cle - 160);
        } else {
            if (ale == 178) {
                m_ALE_Bits = 0x40000;
            } else if (ale == 188) {
                m_ALE_Bits = 0x10000000;
                *m_SM_PIN_SWITCH_REG |= 0x02000000u;
            } else if (ale == 190) {
                m_ALE_Bits = 0x40000000;
                *m_SM_PIN_SWITCH_REG |= 0x20000000u;
            } else {
                ExceptionThrow(ERR_NOT_SUPPORTED, __LINE__, kFile, "unsupported setting for ALE pin");
            }
            m_CtrlSwitchMask1 |= m_ALE_Bits;
            if (cle == 177) {
                m_CLE_Bits = 0x20000;
            } else if (cle == 189) {
                m_CLE_Bits = 0x20000000;
                *m_SM_PIN_SWITCH_REG |= 0x0C000000u;
            } else {
                ExceptionThrow(ERR_NOT_SUPPORTED, __LINE__, kFile, "unsupported setting for CLE pin");
            }
            m_CtrlSwitchMask1 |= m_CLE_Bits;
        }
        m_flashapi_p->PinModeSet(int(ale), 1, 0);
        m_flashapi_p->PinModeSet(int(cle), 1, 0);
        m_flashapi_p->PinModeSet(int(ce), 1, 1);
        m_flashapi_p->PinModeSet(int(we), 4, 1);
        m_flashapi_p->PinModeSet(int(oe), 4, 1);
    }
    *m_NandCtrlReg &= ~m_CLE_Bits;
    *m_NandCtrlReg &= ~m_ALE_Bits;
}

void NANDHardwareAPI::PinSet(PIN_NAME_E pin, int level) {
    if (m_bLegacyAdapter && pin == 8) {
        if (level == 0)
            *m_NandCtrlReg &= ~u32(ActiveDUTMaskGet() & 0xF);
        else if (level == 1)
            *m_NandCtrlReg |= 0xFu;
        else
            ExceptionThrow(ERR_ALG_FAILED, __LINE__, kFile, NULL);
        return;
    }
    m_flashapi_p->PinLevelSet(int(pin), level, 0, 0);
}

void NANDHardwareAPI::ExtPinSet(PIN_NAME_E pin, int level, UCHAR dutMask) {
    if (!IsDUTSpecificCESupported())
        ExceptionThrow(ERR_INTERNAL, __LINE__, kFile,
                       "assert failed: IsDUTSpecificCESupported()==true");
    unsigned shift;
    switch (pin) {
        case 225: shift = 0; break;
        case 226: shift = 4; break;
        case 227: shift = 8; break;
        case 228: shift = 12; break;
        case 8: case 4: shift = 16; break;
        case 26: shift = 20; break;
        default: ExceptionThrow(ERR_BAD_ARGUMENT, __LINE__, kFile, NULL);
    }
    const u32 bits = u32(dutMask & 0xF) << shift;
    if (level == 0)
        *m_ExtPinReg &= ~bits;
    else if (level == 1)
        *m_ExtPinReg |= bits;
    else
        ExceptionThrow(ERR_BAD_ARGUMENT, __LINE__, kFile, NULL);
}

void NANDHardwareAPI::ExtPinEnable(bool on) {
    if (!IsDUTSpecificCESupported())
        ExceptionThrow(ERR_INTERNAL, __LINE__, kFile,
                       "assert failed: IsDUTSpecificCESupported()==true");
    if (!on) {
        *m_PinStateReg &= u16(~0x4000u);
        return;
    }
    // Start each per-DUT field from the pin's present level on all four DUTs.
    static const struct { u16 stateBit; u32 field; } kMap[] = {
        {1u << 2, 0xF0000}, {1u << 3, 0xF}, {1u << 4, 0xF0},
        {1u << 5, 0xF00}, {1u << 6, 0xF000}, {1u << 15, 0xF00000},
    };
    const u16 state = *m_PinStateReg;
    u32 v = 0;
    for (const auto& m : kMap)
        if (state & m.stateBit) v |= m.field;
    *m_ExtPinReg = v;
    *m_PinStateReg |= u16(0x4000);
}

void NANDHardwareAPI::SetDataPins(USHORT value, bool write) {
    if (!m_bLegacyAdapter) return;
    *m_NandCtrlReg |= 0x40u;
    *m_LegacyPinReg |= 0x40u;
    if (write)
        *m_GangSktPort = value;
    else
        (void)u16(*m_GangSktPort);
    *m_LegacyPinReg &= ~0x40u;
}

void NANDHardwareAPI::SetCLE(bool on) {
    if (on)
        *m_NandCtrlReg |= m_CLE_Bits;
    else
        *m_NandCtrlReg &= ~m_CLE_Bits;
}

void NANDHardwareAPI::SetALE(bool on) {
    if (on)
        *m_NandCtrlReg |= m_ALE_Bits;
    else
        *m_NandCtrlReg &= ~m_ALE_Bits;
}

void NANDHardwareAPI::AddrWriteSet(const USHORT addr[4]) {
    for (int i = 0; i < 4; ++i) *m_DutValueReg[i] = addr[i];
    const u16 select = *m_DutSelectReg;
    *m_DutSelectReg = 0xFFFF;
    SetALE(true);
    *m_GangSktPort = 0;
    SetALE(false);
    *m_DutSelectReg = select;
    for (int i = 0; i < 4; ++i) *m_DutValueReg[i] = 0;
}

// ---- data cycles --------------------------------------------------------------------------
// The aligned forms read the buffer a 32-bit word at a time; both forms take the bytes in
// buffer order, so the devices see the same cycles whatever the alignment or the host.

void NANDHardwareAPI::DataWriteBuff8(const UCHAR* data, ULONG n) {
    hw::Ref<u16> port = *m_GangSktPort;
    if (Aligned4(data, n)) {
        for (ULONG i = 0; i < n; i += 4) {
            const u32 w = hw::LoadBE32(data + i);
            port = u16(w >> 24);
            port = u16((w >> 16) & 0xFF);
            port = u16((w >> 8) & 0xFF);
            port = u16(w & 0xFF);
        }
    } else {
        for (ULONG i = 0; i < n; ++i) port = u16(data[i]);
    }
}

void NANDHardwareAPI::DataWriteBuff16(const USHORT* data, ULONG n) {
    hw::Ref<u16> port = *m_GangSktPort;
    const UCHAR* b = reinterpret_cast<const UCHAR*>(data);
    if (Aligned4(data, n)) {
        for (ULONG i = 0; i < n; i += 4) {
            const u32 w0 = hw::LoadBE32(b + 2 * i);
            const u32 w1 = hw::LoadBE32(b + 2 * i + 4);
            port = u16(w0 >> 16);
            port = u16(w0);
            port = u16(w1 >> 16);
            port = u16(w1);
        }
    } else {
        for (ULONG i = 0; i < n; ++i) port = hw::LoadBE16(b + 2 * i);
    }
}

USHORT NANDHardwareAPI::DataCompareBuff8(const UCHAR* data, ULONG n) {
    hw::Ref<u16> port = *m_GangSktPort;
    hw::Ref<u16> cmp = *m_GangCompareReg;
    u16 m = 0;
    if (Aligned4(data, n)) {
        for (ULONG i = 0; i < n; i += 4) {
            const u32 w = hw::LoadBE32(data + i);
            cmp = u16(w >> 24);
            m |= u16(port);
            cmp = u16((w >> 16) & 0xFF);
            m |= u16(port);
            cmp = u16((w >> 8) & 0xFF);
            m |= u16(port);
            cmp = u16(w & 0xFF);
            m |= u16(port);
        }
    } else {
        for (ULONG i = 0; i < n; ++i) {
            cmp = u16(data[i]);
            m |= u16(port);
        }
    }
    return m;
}

USHORT NANDHardwareAPI::DataCompareBuff16(const USHORT* data, ULONG n) {
    hw::Ref<u16> port = *m_GangSktPort;
    hw::Ref<u16> cmp = *m_GangCompareReg;
    const UCHAR* b = reinterpret_cast<const UCHAR*>(data);
    u16 m = 0;
    if (Aligned4(data, n)) {
        for (ULONG i = 0; i < n; i += 4) {
            const u32 w0 = hw::LoadBE32(b + 2 * i);
            const u32 w1 = hw::LoadBE32(b + 2 * i + 4);
            cmp = u16(w0 >> 16);
            m |= u16(port);
            cmp = u16(w0);
            m |= u16(port);
            cmp = u16(w1 >> 16);
            m |= u16(port);
            cmp = u16(w1);
            m |= u16(port);
        }
    } else {
        for (ULONG i = 0; i < n; ++i) {
            cmp = hw::LoadBE16(b + 2 * i);
            m |= u16(port);
        }
    }
    return m;
}

namespace {
// One compared read cycle of the counting compares. c[] are the running per-DUT counts; a
// DUT already over the limit is not counted further, so out[] keeps the first index at
// which it went over.
struct BitCounter {
    hw::Ptr<u16>* readRegs;
    int limit;
    ULONG* out;
    u16 bitsMask;
    int c[4] = {0, 0, 0, 0};

    inline void Cycle(u16 mismatch, u16 expected, ULONG index) {
        if ((mismatch & 0xF) == 0) return;
        for (int d = 0; d < 4; ++d) {
            if (!(mismatch & (1u << d)) || c[d] > limit) continue;
            const u16 got = *readRegs[d];
            c[d] += int(Popcount16(u32(got ^ expected) & bitsMask));
            if (out != NULL && c[d] > limit) out[d] = index | (ULONG(c[d]) << 24);
        }
    }
    USHORT Result() const {
        USHORT r = 0;
        for (int d = 0; d < 4; ++d)
            if (c[d] > limit) r = USHORT(r | (1u << d));
        return r;
    }
};
}  // namespace

USHORT NANDHardwareAPI::DataCompareBuff8(const UCHAR* data, ULONG n, int limit, ULONG out[4]) {
    hw::Ref<u16> port = *m_GangSktPort;
    hw::Ref<u16> cmp = *m_GangCompareReg;
    BitCounter bc{m_DutReadReg, limit, out, 0xFF};
    for (ULONG i = 0; i < n; ++i) {
        const u16 e = data[i];
        cmp = e;
        bc.Cycle(u16(port), e, i);
    }
    return bc.Result();
}

USHORT NANDHardwareAPI::DataCompareBuff16(const USHORT* data, ULONG n, int limit,
                                          ULONG out[4]) {
    hw::Ref<u16> port = *m_GangSktPort;
    hw::Ref<u16> cmp = *m_GangCompareReg;
    const UCHAR* b = reinterpret_cast<const UCHAR*>(data);
    BitCounter bc{m_DutReadReg, limit, out, 0xFFFF};
    for (ULONG i = 0; i < n; ++i) {
        const u16 e = hw::LoadBE16(b + 2 * i);
        cmp = e;
        bc.Cycle(u16(port), e, i);
    }
    return bc.Result();
}
