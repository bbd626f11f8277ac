#include "store/Ppmd.h"

#include <cstring>
#include <new>

namespace kavro {

namespace {

using namespace ppmd;

constexpr int kIntBits = 7;
constexpr int kPeriodBits = 7;
constexpr int kTotBits = kIntBits + kPeriodBits;
constexpr uint32_t kInterval = 1u << kIntBits;
constexpr uint32_t kBinScale = 1u << kTotBits;
constexpr unsigned kMaxFreq = 124;
// A symbol seen in a longer context raises its count in the suffix only
// while that count stays below this.
constexpr unsigned kSuffixFreqLimit = 108;
constexpr int kMaxModelOrder = 64;

constexpr unsigned kN1 = 4, kN2 = 4, kN3 = 4, kN4 = (128 + 3 - 1 * kN1 - 2 * kN2 - 3 * kN3) / 4;
constexpr unsigned kNumIndexes = kN1 + kN2 + kN3 + kN4;
// Secondary-escape rows by count of unmasked symbols: one per count up to 4,
// then rows two wide up to 12, four wide up to 44 and eight wide beyond.
constexpr unsigned kSeeRows = 16 + (256 - 44 + 7) / 8;  // 43
// Binary contexts are told apart by the symbol count of their suffix: one
// class per count up to 6, one up to kBinWideClassEnd, one above.
constexpr unsigned kBinWideClassEnd = 50;

constexpr uint32_t kTop = 1u << 24;
constexpr uint32_t kBot = 1u << 15;

constexpr uint16_t kFreeStamp = 0xFFFF;

// Starting escape estimates of binary contexts, by class of the suffix's
// symbol count (pairs) and whether the previous symbol was predicted at once.
constexpr uint16_t kInitBinEsc[16] = {0x3CDD, 0x1F3F, 0x59BF, 0x48F3, 0x5FFB, 0x5545, 0x63D1, 0x5D9D,
                                      0x64A1, 0x5ABC, 0x6632, 0x6051, 0x68F6, 0x549B, 0x6BCA, 0x3AB0};
constexpr uint8_t kExpEscape[16] = {25, 14, 9, 7, 5, 5, 4, 4, 4, 3, 3, 3, 2, 2, 2, 2};

// Tables that depend on nothing.
struct Tables {
    uint8_t Indx2Units[kNumIndexes];
    uint8_t Units2Indx[128];
    uint8_t NS2Indx[256];
    uint8_t NS2BSIndx[256];

    Tables()
    {
        unsigned k = 0;
        for (unsigned i = 0; i < kNumIndexes; ++i) {
            unsigned step = i < kN1 ? 1 : i < kN1 + kN2 ? 2 : i < kN1 + kN2 + kN3 ? 3 : 4;
            k += step;
            Indx2Units[i] = uint8_t(k);
        }
        for (unsigned i = 0, n = 0; n < 128; ++n) {
            i += (Indx2Units[i] < n + 1);
            Units2Indx[n] = uint8_t(i);
        }
        for (unsigned i = 0; i < 256; ++i)
            NS2BSIndx[i] = uint8_t(2 * (i < 6 ? i : i < kBinWideClassEnd ? 6 : 7));
        for (unsigned i = 0; i < 256; ++i)
            NS2Indx[i] = uint8_t(i < 4 ? i : i < 12 ? 4 + (i - 4) / 2 : i < 44 ? 8 + (i - 12) / 4 : 16 + (i - 44) / 8);
    }
};

const Tables& tables()
{
    static const Tables t;
    return t;
}

// Secondary escape estimation: an adaptive escape frequency per class of
// masked context.
struct See {
    uint16_t Summ;
    uint8_t Shift;
    uint8_t Count;

    void Init(unsigned initVal)
    {
        Shift = kPeriodBits - 4;
        Summ = uint16_t(initVal << Shift);
        Count = 3;
    }
    unsigned Mean()
    {
        unsigned r = Summ >> Shift;
        Summ = uint16_t(Summ - r);
        // Only ten bits of the mean count: a cell that codes almost nothing
        // but escapes keeps growing its sum past that, and other coders of
        // this variant then give a small frequency again.
        r &= 1023;
        return r + (r == 0);
    }
    void Update()
    {
        if (Shift < kPeriodBits && --Count == 0) {
            Summ = uint16_t(Summ * 2);
            Count = uint8_t(3 << Shift++);
        }
    }
};

// A state is 6 bytes in the model memory: symbol, frequency, successor.
struct State {
    uint8_t Symbol;
    uint8_t Freq;
    uint32_t Successor;
};

// When the model restarts is part of the stream: both sides must run out of
// memory at the same byte as every other coder of this variant. Those keep no
// text area (each position of the input costs a one-unit context), hold back
// a reserve of 128 blocks of 128 units until the rest is gone, and never merge
// free blocks. Our model keeps its text in an area of its own and merges free
// blocks, so it runs out elsewhere; this ledger counts what the variant's
// allocator would hold, block by block, and the model restarts exactly when
// the ledger runs dry. It holds no memory: a gap between the two bump
// pointers, whether the reserve is still held, and a block count per size.
class UnitLedger {
public:
    static constexpr unsigned kReserveUnits = 128 * 128;

    void Reset(uint32_t heapBytes)
    {
        const uint32_t units = heapBytes / kUnitSize;
        gap_ = units > kReserveUnits ? units - kReserveUnits : 0;
        reserveHeld_ = true;
        std::memset(blocks_, 0, sizeof(blocks_));
    }

    // A context takes the unit below the upper pointer while there is room.
    bool Context()
    {
        if (gap_ != 0) {
            --gap_;
            return true;
        }
        return Request(1);
    }

    bool Request(unsigned nu)
    {
        const unsigned indx = U2I(nu);
        if (blocks_[indx]) {
            --blocks_[indx];
            return true;
        }
        const unsigned units = I2U(indx);
        if (gap_ >= units) {
            gap_ -= units;
            return true;
        }
        if (reserveHeld_) {
            reserveHeld_ = false;
            blocks_[kNumIndexes - 1] += 128;
        }
        // Only larger blocks are split; the list of this size is not looked
        // at again, so a request for 128 units can fail right after the
        // reserve came free.
        for (unsigned i = indx + 1; i < kNumIndexes; ++i)
            if (blocks_[i]) {
                --blocks_[i];
                FreeTail(I2U(i) - units);
                return true;
            }
        return false;
    }

    bool Grow(unsigned oldNU)
    {
        if (U2I(oldNU) == U2I(oldNU + 1))
            return true;
        if (!Request(oldNU + 1))
            return false;
        ++blocks_[U2I(oldNU)];
        return true;
    }

    void Shrink(unsigned oldNU, unsigned newNU)
    {
        const unsigned i0 = U2I(oldNU), i1 = U2I(newNU);
        if (i0 == i1)
            return;
        if (blocks_[i1]) {
            --blocks_[i1];
            ++blocks_[i0];
        } else {
            FreeTail(I2U(i0) - I2U(i1));
        }
    }

    void Free(unsigned nu) { ++blocks_[U2I(nu)]; }

private:
    static unsigned I2U(unsigned indx) { return tables().Indx2Units[indx]; }
    static unsigned U2I(unsigned nu) { return tables().Units2Indx[nu - 1]; }

    // What is left of a split block: one block if it has a size of its own,
    // else the largest size below it and the one to three units over.
    void FreeTail(unsigned nu)
    {
        unsigned i = U2I(nu);
        if (I2U(i) != nu) {
            --i;
            ++blocks_[U2I(nu - I2U(i))];
        }
        ++blocks_[i];
    }

    uint32_t gap_ = 0;
    bool reserveHeld_ = true;
    uint32_t blocks_[kNumIndexes] = {};
};

} // namespace

struct TPpmdCoder::Model {
    // --- model memory -----------------------------------------------------
    // Offsets into `base`; 0 is never a valid place (one unit is kept free in
    // front of the heap) and a unit with a stamp of 0 sits after its end, so
    // that gluing free blocks stops there.
    //
    // `size` is the model memory the stream names; the ledger counts that.
    // Our own heap is twice as large, so that the ledger, not this heap, runs
    // out first and decides every restart. (Should this heap ever run out
    // first, the model still restarts, the same way on both sides: our own
    // streams stay readable, but no longer match other coders.)
    static constexpr uint32_t kArenaFactor = 2;
    std::unique_ptr<uint8_t[]> heap;
    uint8_t* base = nullptr;
    uint32_t size = 0, arena = 0;
    static constexpr uint32_t kHeapStart = kUnitSize;
    UnitLedger Ledger;

    uint32_t Text = 0, UnitsStart = 0, LoUnit = 0, HiUnit = 0;
    uint32_t FreeList[kNumIndexes] = {};
    unsigned GlueCount = 0;

    // --- model ------------------------------------------------------------
    uint32_t MinContext = 0, MaxContext = 0, FoundState = 0;
    int OrderFall = 0, InitEsc = 0, MaxOrder = 0;
    unsigned NumMasked = 0;
    uint8_t PrevSuccess = 0, EscCount = 0;
    uint8_t CharMask[256] = {};
    See SEE2Cont[kSeeRows][8] = {};
    See DummySee = {};
    uint16_t BinSumm[128][16] = {};

    // --- range coder ------------------------------------------------------
    uint32_t low = 0, range = 0, code = 0;
    const uint8_t* in = nullptr;
    size_t inSize = 0, inPos = 0;
    uint8_t* out = nullptr;
    size_t outCap = 0, outPos = 0;
    bool broken = false;  // ran past the input or the output, or an impossible count
    bool decoding = false;

    EventSink sink;

    // ---------------------------------------------------------------------
    // Raw access
    uint16_t Ld16(uint32_t p) const
    {
        uint16_t v;
        std::memcpy(&v, base + p, 2);
        return v;
    }
    uint32_t Ld32(uint32_t p) const
    {
        uint32_t v;
        std::memcpy(&v, base + p, 4);
        return v;
    }
    void St16(uint32_t p, uint16_t v) { std::memcpy(base + p, &v, 2); }
    void St32(uint32_t p, uint32_t v) { std::memcpy(base + p, &v, 4); }

    // Context (one unit): NumStats(2) SummFreq(2) Stats(4) Suffix(4); a
    // one-symbol context keeps its state in place of SummFreq and Stats.
    unsigned NumStats(uint32_t c) const { return Ld16(c); }
    void SetNumStats(uint32_t c, unsigned n) { St16(c, uint16_t(n)); }
    unsigned SummFreq(uint32_t c) const { return Ld16(c + 2); }
    void SetSummFreq(uint32_t c, unsigned n) { St16(c + 2, uint16_t(n)); }
    uint32_t Stats(uint32_t c) const { return Ld32(c + 4); }
    void SetStats(uint32_t c, uint32_t s) { St32(c + 4, s); }
    uint32_t Suffix(uint32_t c) const { return Ld32(c + 8); }
    void SetSuffix(uint32_t c, uint32_t s) { St32(c + 8, s); }
    static uint32_t OneState(uint32_t c) { return c + 2; }

    uint8_t& Sym(uint32_t s) { return base[s]; }
    uint8_t& Freq(uint32_t s) { return base[s + 1]; }
    uint32_t Successor(uint32_t s) const { return Ld32(s + 2); }
    void SetSuccessor(uint32_t s, uint32_t v) { St32(s + 2, v); }

    // The state for `symbol` in context `c`, which holds it.
    uint32_t StateOf(uint32_t c, uint8_t symbol) const
    {
        if (NumStats(c) == 1)
            return OneState(c);
        uint32_t s = Stats(c);
        while (base[s] != symbol)
            s += 6;
        return s;
    }

    State Get(uint32_t s) const { return State{base[s], base[s + 1], Ld32(s + 2)}; }
    void Put(uint32_t s, const State& v)
    {
        base[s] = v.Symbol;
        base[s + 1] = v.Freq;
        St32(s + 2, v.Successor);
    }
    void Swap(uint32_t a, uint32_t b)
    {
        uint8_t t[6];
        std::memcpy(t, base + a, 6);
        std::memmove(base + a, base + b, 6);
        std::memcpy(base + b, t, 6);
    }

    // ---------------------------------------------------------------------
    // Sub-allocator
    static uint32_t U2B(unsigned nu) { return nu * kUnitSize; }
    unsigned I2U(unsigned indx) const { return tables().Indx2Units[indx]; }
    unsigned U2I(unsigned nu) const { return tables().Units2Indx[nu - 1]; }

    bool Allocate(uint32_t bytes)
    {
        if (size == bytes && heap)
            return true;
        Free();
        const uint64_t wanted = uint64_t(bytes) * kArenaFactor;
        if (wanted + kHeapStart + kUnitSize > UINT32_MAX)
            return false;
        uint8_t* p = new (std::nothrow) uint8_t[size_t(kHeapStart) + size_t(wanted) + kUnitSize];
        if (!p)
            return false;
        heap.reset(p);
        base = p;
        size = bytes;
        arena = uint32_t(wanted);
        return true;
    }
    void Free()
    {
        heap.reset();
        base = nullptr;
        size = arena = 0;
    }

    void InitSubAllocator()
    {
        std::memset(FreeList, 0, sizeof(FreeList));
        Text = kHeapStart;
        HiUnit = kHeapStart + arena;
        uint32_t diff = kUnitSize * (arena / 8 / kUnitSize * 7);
        LoUnit = UnitsStart = HiUnit - diff;
        GlueCount = 0;
        St16(HiUnit, 0);  // the stamp after the heap
    }

    void InsertNode(uint32_t p, unsigned indx)
    {
        St32(p + 4, FreeList[indx]);
        FreeList[indx] = p;
    }
    uint32_t RemoveNode(unsigned indx)
    {
        uint32_t p = FreeList[indx];
        FreeList[indx] = Ld32(p + 4);
        return p;
    }

    void SplitBlock(uint32_t p, unsigned oldIndx, unsigned newIndx)
    {
        unsigned uDiff = I2U(oldIndx) - I2U(newIndx);
        p += U2B(I2U(newIndx));
        unsigned i = U2I(uDiff);
        if (I2U(i) != uDiff) {
            unsigned k = I2U(--i);
            InsertNode(p + U2B(k), uDiff - k - 1);
        }
        InsertNode(p, i);
    }

    // Free blocks as a doubly linked list for gluing: Stamp(2) NU(2) next(4)
    // prev(4); the list head is the unit at offset 0.
    unsigned NU(uint32_t p) const { return Ld16(p + 2); }
    uint32_t Next(uint32_t p) const { return Ld32(p + 4); }
    uint32_t Prev(uint32_t p) const { return Ld32(p + 8); }
    void Unlink(uint32_t p)
    {
        St32(Prev(p) + 4, Next(p));
        St32(Next(p) + 8, Prev(p));
    }

    void GlueFreeBlocks()
    {
        const uint32_t head = 0;
        if (LoUnit != HiUnit)
            base[LoUnit] = 0;
        St32(head + 4, head);
        St32(head + 8, head);
        for (unsigned i = 0; i < kNumIndexes; ++i)
            while (FreeList[i]) {
                uint32_t p = RemoveNode(i);
                // insert right after the head
                uint32_t n = Next(head);
                St32(p + 8, head);
                St32(p + 4, n);
                St32(head + 4, p);
                St32(n + 8, p);
                St16(p, kFreeStamp);
                St16(p + 2, uint16_t(I2U(i)));
            }
        for (uint32_t p = Next(head); p != head; p = Next(p))
            for (;;) {
                uint32_t p1 = p + U2B(NU(p));
                if (Ld16(p1) != kFreeStamp || NU(p) + NU(p1) >= 0x10000)
                    break;
                Unlink(p1);
                St16(p + 2, uint16_t(NU(p) + NU(p1)));
            }
        for (uint32_t p; (p = Next(head)) != head;) {
            Unlink(p);
            unsigned sz = NU(p);
            for (; sz > 128; sz -= 128, p += U2B(128))
                InsertNode(p, kNumIndexes - 1);
            unsigned i = U2I(sz);
            if (I2U(i) != sz) {
                unsigned k = sz - I2U(--i);
                InsertNode(p + U2B(sz - k), k - 1);
            }
            InsertNode(p, i);
        }
    }

    uint32_t AllocUnitsRare(unsigned indx)
    {
        if (GlueCount == 0) {
            GlueCount = 255;
            GlueFreeBlocks();
            if (FreeList[indx])
                return RemoveNode(indx);
        }
        unsigned i = indx;
        do {
            if (++i == kNumIndexes) {
                GlueCount--;
                uint32_t bytes = U2B(I2U(indx));
                if (UnitsStart - Text > bytes)
                    return UnitsStart -= bytes;
                return 0;
            }
        } while (!FreeList[i]);
        uint32_t p = RemoveNode(i);
        SplitBlock(p, i, indx);
        return p;
    }

    uint32_t AllocUnits(unsigned nu)
    {
        unsigned indx = U2I(nu);
        if (FreeList[indx])
            return RemoveNode(indx);
        uint32_t bytes = U2B(I2U(indx));
        uint32_t p = LoUnit;
        if (HiUnit - LoUnit >= bytes) {
            LoUnit += bytes;
            return p;
        }
        return AllocUnitsRare(indx);
    }

    uint32_t AllocContext()
    {
        if (HiUnit != LoUnit)
            return HiUnit -= kUnitSize;
        if (FreeList[0])
            return RemoveNode(0);
        return AllocUnitsRare(0);
    }

    uint32_t ExpandUnits(uint32_t oldPtr, unsigned oldNU)
    {
        unsigned i0 = U2I(oldNU), i1 = U2I(oldNU + 1);
        if (i0 == i1)
            return oldPtr;
        uint32_t p = AllocUnits(oldNU + 1);
        if (p) {
            std::memcpy(base + p, base + oldPtr, U2B(oldNU));
            InsertNode(oldPtr, i0);
        }
        return p;
    }

    uint32_t ShrinkUnits(uint32_t oldPtr, unsigned oldNU, unsigned newNU)
    {
        unsigned i0 = U2I(oldNU), i1 = U2I(newNU);
        if (i0 == i1)
            return oldPtr;
        if (FreeList[i1]) {
            uint32_t p = RemoveNode(i1);
            std::memcpy(base + p, base + oldPtr, U2B(newNU));
            InsertNode(oldPtr, i0);
            return p;
        }
        SplitBlock(oldPtr, i0, i1);
        return oldPtr;
    }

    // ---------------------------------------------------------------------
    // Model
    void RestartModel()
    {
        std::memset(CharMask, 0, sizeof(CharMask));
        InitSubAllocator();
        Ledger.Reset(size);
        Ledger.Context();
        Ledger.Request(256 / 2);
        for (int order = 1; order <= MaxOrder; ++order)
            Ledger.Context();
        MinContext = MaxContext = AllocContext();
        SetSuffix(MinContext, 0);
        OrderFall = MaxOrder;
        SetNumStats(MinContext, 256);
        SetSummFreq(MinContext, 256 + 1);
        FoundState = AllocUnits(256 / 2);
        SetStats(MinContext, FoundState);
        for (unsigned i = 0; i < 256; ++i)
            Put(FoundState + 6 * i, State{uint8_t(i), 1, 0});
        PrevSuccess = 0;
        for (unsigned i = 0; i < 128; ++i)
            for (unsigned k = 0; k < 16; ++k)
                BinSumm[i][k] = uint16_t(kBinScale - kInitBinEsc[k] / (i + 2));
        for (unsigned i = 0; i < kSeeRows; ++i)
            for (unsigned k = 0; k < 8; ++k)
                SEE2Cont[i][k].Init(4 * i + 10);
        // A chain of one-symbol contexts for byte 0 up to one below the top
        // order: the first byte is coded in the deepest of them. Its state
        // leads to the text where that byte will be stored, so the top-order
        // context of zeros is made, like any other, when the text reaches it,
        // and predicts the byte the model began with.
        uint32_t s = FoundState;
        for (int order = 1; order < MaxOrder; ++order) {
            uint32_t c = AllocContext();
            SetNumStats(c, 1);
            Put(OneState(c), State{0, 1, 0});
            SetSuffix(c, MaxContext);
            SetSuccessor(s, c);
            MaxContext = c;
            s = OneState(c);
        }
        SetSuccessor(s, Text);
        MinContext = MaxContext;
        OrderFall = 1;
        FoundState = s;
    }

    void StartModel(int maxOrder)
    {
        MaxOrder = maxOrder;
        EscCount = 1;
        DummySee.Shift = kPeriodBits;
        DummySee.Summ = 0;
        DummySee.Count = 64;
        RestartModel();
    }

    void ClearMask()
    {
        EscCount = 1;
        std::memset(CharMask, 0, sizeof(CharMask));
    }

    // Gives the symbol just coded a context of its own in every context down
    // the suffix chain that still leads to the text; `made` counts them.
    uint32_t CreateSuccessors(bool skip, unsigned& made)
    {
        made = 0;
        const uint8_t fSymbol = Sym(FoundState);
        uint32_t c = MinContext;
        const uint32_t upBranch = Successor(FoundState);
        uint32_t ps[kMaxModelOrder];
        unsigned numPs = 0;
        if (!skip)
            ps[numPs++] = FoundState;
        while (Suffix(c)) {
            c = Suffix(c);
            const uint32_t s = StateOf(c, fSymbol);
            if (Successor(s) != upBranch) {
                c = Successor(s);
                break;
            }
            ps[numPs++] = s;
        }
        if (numPs == 0)
            return c;
        made = numPs;
        State up{base[upBranch], 0, upBranch + 1};
        if (NumStats(c) != 1) {
            const uint32_t s = StateOf(c, up.Symbol);
            unsigned cf = Freq(s) - 1;
            unsigned s0 = SummFreq(c) - NumStats(c) - cf;
            up.Freq = uint8_t(1 + ((2 * cf <= s0) ? (5 * cf > s0) : ((2 * cf + 3 * s0 - 1) / (2 * s0))));
        } else
            up.Freq = Freq(OneState(c));
        do {
            uint32_t c1 = AllocContext();
            if (!c1)
                return 0;
            SetNumStats(c1, 1);
            Put(OneState(c1), up);
            SetSuffix(c1, c);
            SetSuccessor(ps[--numPs], c1);
            c = c1;
        } while (numPs != 0);
        return c;
    }

    bool ChargeContexts(unsigned n)
    {
        for (; n; --n)
            if (!Ledger.Context())
                return false;
        return true;
    }

    // The ledger is charged in the order the other coders allocate: the
    // context standing for this position of the text, then the symbol's
    // place in each context that gains it, then the contexts the text turns
    // into. The first charge that fails restarts the model.
    void UpdateModel()
    {
        const State fs = Get(FoundState);
        const int fallOnEntry = OrderFall;
        unsigned made = 0;
        if (fs.Freq < kMaxFreq / 4 && Suffix(MinContext)) {
            uint32_t c = Suffix(MinContext);
            if (NumStats(c) != 1) {
                uint32_t s = StateOf(c, fs.Symbol);
                if (s != Stats(c) && Freq(s) >= Freq(s - 6)) {
                    Swap(s, s - 6);
                    s -= 6;
                }
                if (Freq(s) < kSuffixFreqLimit) {
                    Freq(s) += 2;
                    SetSummFreq(c, SummFreq(c) + 2);
                }
            } else {
                uint32_t s = OneState(c);
                Freq(s) += (Freq(s) < 32);
            }
        }

        if (OrderFall == 0) {
            MinContext = MaxContext = CreateSuccessors(true, made);
            // The last of them, the symbol's own successor, already stands
            // in the other coders' memory for this position of the text.
            if (!MinContext || !ChargeContexts(made >= 2 ? made - 1 : 0))
                return RestartModel();
            SetSuccessor(FoundState, MinContext);
            return;
        }

        base[Text++] = fs.Symbol;
        uint32_t successor = Text;
        if (Text >= UnitsStart || (fallOnEntry >= 2 && !Ledger.Context()))
            return RestartModel();

        uint32_t fSuccessor = fs.Successor;
        if (fSuccessor) {
            if (fSuccessor <= Text) {
                fSuccessor = CreateSuccessors(false, made);
                if (!fSuccessor)
                    return RestartModel();
            }
            if (--OrderFall == 0) {
                successor = fSuccessor;
                Text -= (MaxContext != MinContext);
            }
        } else {
            SetSuccessor(FoundState, successor);
            fSuccessor = MinContext;
        }

        const unsigned ns = NumStats(MinContext);
        const unsigned s0 = SummFreq(MinContext) - ns - (fs.Freq - 1);
        for (uint32_t c = MaxContext; c != MinContext; c = Suffix(c)) {
            unsigned ns1 = NumStats(c);
            if (ns1 != 1) {
                if ((ns1 & 1) == 0) {
                    if (!Ledger.Grow(ns1 >> 1))
                        return RestartModel();
                    uint32_t stats = ExpandUnits(Stats(c), ns1 >> 1);
                    if (!stats)
                        return RestartModel();
                    SetStats(c, stats);
                }
                SetSummFreq(c, SummFreq(c) + (2 * ns1 < ns) +
                                   2 * ((4 * ns1 <= ns) & (SummFreq(c) <= 8 * ns1)));
            } else {
                uint32_t s = Ledger.Request(1) ? AllocUnits(1) : 0;
                if (!s)
                    return RestartModel();
                Put(s, Get(OneState(c)));
                SetStats(c, s);
                if (Freq(s) < kMaxFreq / 4 - 1)
                    Freq(s) += Freq(s);
                else
                    Freq(s) = kMaxFreq - 4;
                SetSummFreq(c, Freq(s) + InitEsc + (ns > 3));
            }
            uint32_t cf = 2 * fs.Freq * (SummFreq(c) + 6);
            uint32_t sf = s0 + SummFreq(c);
            if (cf < 6 * sf) {
                cf = 1 + (cf > sf) + (cf >= 4 * sf);
                SetSummFreq(c, SummFreq(c) + 3);
            } else {
                cf = 4 + (cf >= 9 * sf) + (cf >= 12 * sf) + (cf >= 15 * sf);
                SetSummFreq(c, SummFreq(c) + cf);
            }
            Put(Stats(c) + 6 * ns1, State{fs.Symbol, uint8_t(cf), successor});
            SetNumStats(c, ns1 + 1);
        }
        // When the text ends here, the last of the new contexts takes the
        // place of the one that stood for it.
        if (!ChargeContexts(fallOnEntry == 1 && made ? made - 1 : made))
            return RestartModel();
        MaxContext = MinContext = fSuccessor;
    }

    void Rescale()
    {
        const uint32_t stats = Stats(MinContext);
        const unsigned oldNS = NumStats(MinContext);
        uint32_t s = FoundState;
        for (; s != stats; s -= 6)
            Swap(s, s - 6);
        unsigned escFreq = SummFreq(MinContext) - Freq(s);
        Freq(s) += 4;
        const unsigned adder = (OrderFall != 0);
        Freq(s) = uint8_t((Freq(s) + adder) >> 1);
        unsigned sumFreq = Freq(s);
        unsigned i = oldNS - 1;
        do {
            s += 6;
            escFreq -= Freq(s);
            Freq(s) = uint8_t((Freq(s) + adder) >> 1);
            sumFreq += Freq(s);
            if (Freq(s) > Freq(s - 6)) {
                const State tmp = Get(s);
                uint32_t s1 = s;
                do {
                    std::memmove(base + s1, base + s1 - 6, 6);
                    s1 -= 6;
                } while (s1 != stats && tmp.Freq > Freq(s1 - 6));
                Put(s1, tmp);
            }
        } while (--i);

        if (Freq(s) == 0) {
            unsigned zeros = 0;
            do {
                ++zeros;
                s -= 6;
            } while (Freq(s) == 0);
            escFreq += zeros;
            const unsigned ns = oldNS - zeros;
            SetNumStats(MinContext, ns);
            if (ns == 1) {
                State tmp = Get(stats);
                do {
                    tmp.Freq = uint8_t(tmp.Freq - (tmp.Freq >> 1));
                    escFreq >>= 1;
                } while (escFreq > 1);
                InsertNode(stats, U2I((oldNS + 1) >> 1));
                Ledger.Free((oldNS + 1) >> 1);
                FoundState = OneState(MinContext);
                Put(FoundState, tmp);
                return;
            }
            const unsigned n0 = (oldNS + 1) >> 1, n1 = (ns + 1) >> 1;
            if (n0 != n1) {
                SetStats(MinContext, ShrinkUnits(stats, n0, n1));
                Ledger.Shrink(n0, n1);
            }
        }
        SetSummFreq(MinContext, sumFreq + escFreq - (escFreq >> 1));
        FoundState = Stats(MinContext);
    }

    uint16_t& BinProb()
    {
        const uint32_t rs = OneState(MinContext);
        return BinSumm[Freq(rs) - 1][PrevSuccess + tables().NS2BSIndx[NumStats(Suffix(MinContext)) - 1]];
    }

    See* MakeEscFreq2(unsigned diff, unsigned& escFreq)
    {
        const unsigned ns = NumStats(MinContext);
        if (ns != 256) {
            See* see = &SEE2Cont[tables().NS2Indx[diff - 1]][(diff < NumStats(Suffix(MinContext)) - ns) +
                                                             2 * (SummFreq(MinContext) < 11 * ns) +
                                                             4 * (NumMasked > diff)];
            escFreq = see->Mean();
            return see;
        }
        escFreq = 1;
        return &DummySee;
    }

    void Update1(uint32_t s)
    {
        FoundState = s;
        Freq(s) += 4;
        SetSummFreq(MinContext, SummFreq(MinContext) + 4);
        if (Freq(s) > Freq(s - 6)) {
            Swap(s, s - 6);
            FoundState = s - 6;
            if (Freq(s - 6) > kMaxFreq)
                Rescale();
        }
    }

    void Update2(uint32_t s)
    {
        FoundState = s;
        Freq(s) += 4;
        SetSummFreq(MinContext, SummFreq(MinContext) + 4);
        if (Freq(s) > kMaxFreq)
            Rescale();
        EscCount++;
    }

    // Order of the present context, for the event trace.
    int Order(uint32_t c) const
    {
        int n = 0;
        while ((c = Suffix(c)))
            ++n;
        return n;
    }
    void Report(bool binary, bool masked, bool escape, uint32_t lo, uint32_t hi, uint32_t total)
    {
        if (sink)
            sink(Event{Order(MinContext), binary, masked, escape, lo, hi, total});
    }

    // ---------------------------------------------------------------------
    // Encoder
    void PutByte(uint8_t b)
    {
        if (outPos < outCap)
            out[outPos++] = b;
        else
            broken = true;
    }
    // The carry-less range coder's renormalisation, the same for both sides:
    // the encoder writes the settled top byte, the decoder reads one.
    void Normalize()
    {
        if (range == 0) {  // only a model gone wrong gets here
            broken = true;
            return;
        }
        while ((low ^ (low + range)) < kTop || (range < kBot && ((range = -low & (kBot - 1)), true))) {
            if (decoding)
                code = (code << 8) | GetByte();
            else
                PutByte(uint8_t(low >> 24));
            range <<= 8;
            low <<= 8;
        }
    }
    void Encode(uint32_t lo, uint32_t hi, uint32_t total)
    {
        low += lo * (range /= total);
        range *= hi - lo;
    }
    void EncodeBin(uint32_t lo, uint32_t hi)
    {
        low += lo * (range >>= kTotBits);
        range *= hi - lo;
    }

    // The model's side of coding an event is the same for the encoder and
    // the decoder; only the range coder's step differs.
    void BinSymbolFound(uint32_t rs, uint16_t& bs)
    {
        FoundState = rs;
        Freq(rs) += (Freq(rs) < 128);
        bs = uint16_t(bs + kInterval - ((bs + (1 << (kPeriodBits - 2))) >> kPeriodBits));
        PrevSuccess = 1;
    }
    void BinSymbolEscaped(uint32_t rs, uint16_t& bs)
    {
        bs = uint16_t(bs - ((bs + (1 << (kPeriodBits - 2))) >> kPeriodBits));
        InitEsc = kExpEscape[bs >> 10];
        NumMasked = 1;
        CharMask[Sym(rs)] = EscCount;
        PrevSuccess = 0;
        FoundState = 0;
    }
    void FirstSymbolFound(uint32_t s, unsigned freq, unsigned scale)
    {
        PrevSuccess = (2 * freq > scale);
        FoundState = s;
        Freq(s) += 4;
        SetSummFreq(MinContext, scale + 4);
        if (Freq(s) > kMaxFreq)
            Rescale();
    }
    // Every symbol of the context up to `last` was passed over.
    void Symbol1Escaped(uint32_t last)
    {
        NumMasked = NumStats(MinContext);
        for (uint32_t p = Stats(MinContext); p <= last; p += 6)
            CharMask[Sym(p)] = EscCount;
        FoundState = 0;
    }

    void EncodeBinSymbol(int symbol)
    {
        const uint32_t rs = OneState(MinContext);
        uint16_t& bs = BinProb();
        if (Sym(rs) == symbol) {
            Report(true, false, false, 0, bs, kBinScale);
            EncodeBin(0, bs);
            BinSymbolFound(rs, bs);
        } else {
            Report(true, false, true, bs, kBinScale, kBinScale);
            EncodeBin(bs, kBinScale);
            BinSymbolEscaped(rs, bs);
        }
    }

    void EncodeSymbol1(int symbol)
    {
        const unsigned scale = SummFreq(MinContext);
        uint32_t s = Stats(MinContext);
        if (Sym(s) == symbol) {
            const unsigned hi = Freq(s);
            Report(false, false, false, 0, hi, scale);
            Encode(0, hi, scale);
            FirstSymbolFound(s, hi, scale);
            return;
        }
        PrevSuccess = 0;
        unsigned loCnt = Freq(s);
        unsigned i = NumStats(MinContext) - 1;
        for (;;) {
            s += 6;
            if (Sym(s) == symbol)
                break;
            loCnt += Freq(s);
            if (--i == 0) {
                Report(false, false, true, loCnt, scale, scale);
                Encode(loCnt, scale, scale);
                Symbol1Escaped(s);
                return;
            }
        }
        Report(false, false, false, loCnt, loCnt + Freq(s), scale);
        Encode(loCnt, loCnt + Freq(s), scale);
        Update1(s);
    }

    void EncodeSymbol2(int symbol)
    {
        unsigned i = NumStats(MinContext) - NumMasked;
        unsigned escFreq;
        See* see = MakeEscFreq2(i, escFreq);
        uint32_t s = Stats(MinContext) - 6;
        unsigned hiCnt = 0;
        do {
            do
                s += 6;
            while (CharMask[Sym(s)] == EscCount);
            hiCnt += Freq(s);
            if (Sym(s) == symbol) {
                const unsigned lo = hiCnt - Freq(s), hi = hiCnt;
                uint32_t s1 = s;
                while (--i) {
                    do
                        s1 += 6;
                    while (CharMask[Sym(s1)] == EscCount);
                    hiCnt += Freq(s1);
                }
                Report(false, true, false, lo, hi, hiCnt + escFreq);
                Encode(lo, hi, hiCnt + escFreq);
                see->Update();
                Update2(s);
                return;
            }
            CharMask[Sym(s)] = EscCount;
        } while (--i);
        Report(false, true, true, hiCnt, hiCnt + escFreq, hiCnt + escFreq);
        Encode(hiCnt, hiCnt + escFreq, hiCnt + escFreq);
        see->Summ = uint16_t(see->Summ + hiCnt + escFreq);
        NumMasked = NumStats(MinContext);
    }

    // ---------------------------------------------------------------------
    // Decoder
    uint8_t GetByte()
    {
        if (inPos < inSize)
            return in[inPos++];
        broken = true;
        return 0;
    }
    void DecInit()
    {
        low = code = 0;
        range = 0xFFFFFFFF;
        for (int i = 0; i < 4; ++i)
            code = (code << 8) | GetByte();
    }
    // The count of the next symbol in [0, total); an impossible count breaks
    // the stream.
    uint32_t GetCount(uint32_t total)
    {
        range /= total;
        if (range == 0) {
            broken = true;
            return total;
        }
        uint32_t count = (code - low) / range;
        if (count >= total)
            broken = true;
        return count;
    }
    uint32_t GetBinCount()
    {
        range >>= kTotBits;
        if (range == 0) {
            broken = true;
            return kBinScale;
        }
        return (code - low) / range;
    }
    void Decode(uint32_t lo, uint32_t hi)
    {
        low += range * lo;
        range *= hi - lo;
    }

    void DecodeBinSymbol()
    {
        const uint32_t rs = OneState(MinContext);
        uint16_t& bs = BinProb();
        if (GetBinCount() < bs) {
            Report(true, false, false, 0, bs, kBinScale);
            Decode(0, bs);
            BinSymbolFound(rs, bs);
        } else {
            Report(true, false, true, bs, kBinScale, kBinScale);
            Decode(bs, kBinScale);
            BinSymbolEscaped(rs, bs);
        }
    }

    void DecodeSymbol1()
    {
        const unsigned scale = SummFreq(MinContext);
        uint32_t s = Stats(MinContext);
        const uint32_t count = GetCount(scale);
        unsigned hiCnt = Freq(s);
        if (count < hiCnt) {
            Report(false, false, false, 0, hiCnt, scale);
            Decode(0, hiCnt);
            FirstSymbolFound(s, hiCnt, scale);
            return;
        }
        PrevSuccess = 0;
        unsigned i = NumStats(MinContext) - 1;
        for (;;) {
            s += 6;
            if ((hiCnt += Freq(s)) > count)
                break;
            if (--i == 0) {
                Report(false, false, true, hiCnt, scale, scale);
                Decode(hiCnt, scale);
                Symbol1Escaped(s);
                return;
            }
        }
        Report(false, false, false, hiCnt - Freq(s), hiCnt, scale);
        Decode(hiCnt - Freq(s), hiCnt);
        Update1(s);
    }

    void DecodeSymbol2()
    {
        unsigned i = NumStats(MinContext) - NumMasked;
        unsigned escFreq;
        See* see = MakeEscFreq2(i, escFreq);
        uint32_t ps[256];
        unsigned n = 0;
        uint32_t s = Stats(MinContext) - 6;
        unsigned hiCnt = 0;
        do {
            do
                s += 6;
            while (CharMask[Sym(s)] == EscCount);
            hiCnt += Freq(s);
            ps[n++] = s;
        } while (--i);
        const unsigned total = hiCnt + escFreq;
        const uint32_t count = GetCount(total);
        if (count < hiCnt) {
            unsigned k = 0;
            unsigned acc = Freq(ps[0]);
            while (acc <= count)
                acc += Freq(ps[++k]);
            s = ps[k];
            Report(false, true, false, acc - Freq(s), acc, total);
            Decode(acc - Freq(s), acc);
            see->Update();
            Update2(s);
        } else {
            Report(false, true, true, hiCnt, total, total);
            Decode(hiCnt, total);
            for (unsigned k = 0; k < n; ++k)
                CharMask[Sym(ps[k])] = EscCount;
            see->Summ = uint16_t(see->Summ + total);
            NumMasked = NumStats(MinContext);
        }
    }

    // At the top order, the context a symbol leads to may already exist
    // while the symbol still points into the text: when the suffix's state
    // for the symbol leads elsewhere than the text, that context is the one.
    // 0 when the model would have to create it.
    uint32_t ExistingSuccessor() const
    {
        const uint32_t c = Suffix(MinContext);
        if (!c)
            return 0;
        const uint32_t next = Successor(StateOf(c, base[FoundState]));
        return next != Successor(FoundState) && next > Text ? next : 0;
    }

    // After a symbol: move to its successor, or grow the model.
    void NextContext()
    {
        uint32_t next = 0;
        if (OrderFall == 0)
            next = Successor(FoundState) > Text ? Successor(FoundState) : ExistingSuccessor();
        if (next) {
            SetSuccessor(FoundState, next);
            MinContext = MaxContext = next;
        } else {
            UpdateModel();
            if (EscCount == 0)
                ClearMask();
        }
    }

    // Steps down after an escape; false when no context is left.
    bool EscapeDown()
    {
        do {
            OrderFall++;
            MinContext = Suffix(MinContext);
            if (!MinContext)
                return false;
        } while (NumStats(MinContext) == NumMasked);
        return true;
    }
};

TPpmdCoder::TPpmdCoder() : model_(std::make_unique<Model>()) {}
TPpmdCoder::~TPpmdCoder() = default;

bool TPpmdCoder::Reserve(uint32_t bytes)
{
    return model_->Allocate(bytes);
}

void TPpmdCoder::Release()
{
    model_->Free();
}

void TPpmdCoder::SetEventSink(ppmd::EventSink sink)
{
    model_->sink = std::move(sink);
}

bool TPpmdCoder::Encode(const uint8_t* data, size_t size, int maxOrder, uint8_t* out, size_t capacity,
                        size_t& written)
{
    Model& m = *model_;
    written = 0;
    if (!m.base || maxOrder < 2 || maxOrder > kMaxModelOrder)
        return false;
    m.decoding = false;
    m.out = out;
    m.outCap = capacity;
    m.outPos = 0;
    m.broken = false;
    m.low = 0;
    m.range = 0xFFFFFFFF;
    m.StartModel(maxOrder);
    size_t pos = 0;
    for (;;) {
        const int c = pos < size ? data[pos++] : -1;
        if (m.NumStats(m.MinContext) != 1)
            m.EncodeSymbol1(c);
        else
            m.EncodeBinSymbol(c);
        while (!m.FoundState) {
            m.Normalize();
            if (!m.EscapeDown())
                goto stop;
            m.EncodeSymbol2(c);
        }
        m.NextContext();
        m.Normalize();
        if (m.broken)
            break;
    }
stop:
    for (int i = 0; i < 4; ++i) {
        m.PutByte(uint8_t(m.low >> 24));
        m.low <<= 8;
    }
    written = m.outPos;
    return !m.broken;
}

bool TPpmdCoder::Decode(const uint8_t* data, size_t size, int maxOrder, uint8_t* out, size_t capacity,
                        size_t& produced)
{
    Model& m = *model_;
    produced = 0;
    if (!m.base || maxOrder < 2 || maxOrder > kMaxModelOrder)
        return false;
    m.decoding = true;
    m.in = data;
    m.inSize = size;
    m.inPos = 0;
    m.broken = false;
    m.DecInit();
    m.StartModel(maxOrder);
    for (;;) {
        if (m.NumStats(m.MinContext) != 1)
            m.DecodeSymbol1();
        else
            m.DecodeBinSymbol();
        while (!m.FoundState) {
            m.Normalize();
            if (!m.EscapeDown())
                return !m.broken && m.inPos == m.inSize;
            m.DecodeSymbol2();
        }
        if (m.broken || produced == capacity)
            return false;
        out[produced++] = m.Sym(m.FoundState);
        m.NextContext();
        m.Normalize();
    }
}

} // namespace kavro
