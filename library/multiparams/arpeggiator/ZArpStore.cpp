// The arpeggiator's settings store: parameters, flags and the matrices of every bank in the "Arp" element.
#include "library/multiparams/arpeggiator/ZArp.h"
#include "library/multiparams/links/ZValueStore.h"

#include <algorithm>
#include <cstring>

namespace
{
// The stored name and the shape of one matrix, so that one loop can save and load all five.
struct ArpMatrixSlot
{
    const char* name;
    int32_t rows;
    int32_t defaultRow;
};

// The order has to match the pointer array in ZArpBank::Store, which is indexed by the same i.
// That loop also treats index 0 (notes) and index 1 (octaves) specially.
constexpr ArpMatrixSlot kArpMatrices[5] = {{"Matrix", ZArpBank::kNoteRows, ZArpBank::kDefaultNoteRow},
                                           {"OctaveMatrix", ZArpBank::kOctaveRows, ZArpBank::kDefaultOctaveRow},
                                           {"VelocityMatrix", ZArpBank::kLevelRows, 0},
                                           {"LengthMatrix", ZArpBank::kLevelRows, 0},
                                           {"ProbabilityMatrix", ZArpBank::kLevelRows, 0}};

// The attribute name of a parameter is its key, or its raw name when the key is empty.
ZString ArpKeyOf(const ZParameter& p)
{
    ZString key = p.GetKey().ToString();
    return key.IsEmpty() ? p.GetRawName().ToString() : key;
}

// A flag written only when it differs from its default; any stored value reads by its truth.
void ArpFlag(ZStoreContext& context, const char* key, bool& field, bool defaultValue)
{
    ZValueStore::LoadStoreFlag(context, ZString(key), field, defaultValue);
}
}  // namespace

// Saving leaves out a matrix that equals its default, and loading answers a missing child with
// that default, so the two directions have to share the same default rows.
void ZArpBank::Store(ZStoreContext& context)
{
    uint8_t* matrices[5] = {Matrix, OctaveMatrix, VelocityMatrix, LengthMatrix, ProbabilityMatrix};
    ZXMLNode& node = context.Node();
    for (int32_t i = 0; i < 5; ++i)
    {
        const ArpMatrixSlot& slot = kArpMatrices[i];
        uint8_t* matrix = matrices[i];
        const int32_t size = slot.rows * kColumns;
        const ZString name(slot.name);
        if (context.IsSaving())
        {
            // This changes the live bank, not just the saved copy. It comes before the default
            // test so that the test sees the completed matrix.
            if (i == 1)
            {
                // A column without an octave plays octave 0: say so in the matrix itself.
                for (int32_t c = 0; c < kColumns; ++c)
                {
                    bool any = false;
                    for (int32_t r = 0; r < kOctaveRows; ++r)
                        any = any || matrix[r * kColumns + c] != 0;
                    if (!any)
                        matrix[kDefaultOctaveRow * kColumns + c] = 1;
                }
            }
            if (IsDefaultMatrix(matrix, slot.rows, slot.defaultRow))
                continue;
            // Sized for the largest matrix, 25 * 32 = 800 bytes; the octaves use 160 of them and
            // the level matrices 128. Any nonzero cell is written as 1.
            uint8_t bytes[kNoteRows * kColumns];
            for (int32_t b = 0; b < size; ++b)
                bytes[b] = matrix[b] != 0 ? 1 : 0;
            node.SubItem(name).SetValueBytes(bytes, size, true);
            continue;
        }
        const ZXMLNode* child = node.FindSubItem(name);
        if (child == nullptr)
        {
            SetDefaultMatrix(matrix, slot.rows, slot.defaultRow);
            continue;
        }
        // One byte more than the matrix holds tells an exact length from a longer one.
        uint8_t bytes[kNoteRows * kColumns + 1];
        const int64_t read = child->GetValueBytes(bytes, size + 1, false, 2);
        // The note matrix accepts any length above 0, while the others must fit exactly: for the
        // octaves 160 bytes pass, and 128 or 161 bring back the default.
        const bool usable = i == 0 ? read > 0 : read == size;
        if (!usable)
        {
            SetDefaultMatrix(matrix, slot.rows, slot.defaultRow);
            continue;
        }
        // The note matrix takes what the value holds; the rest of it is clear.
        for (int32_t b = 0; b < size; ++b)
            matrix[b] = bytes[b] != 0 ? 1 : 0;
    }
}

// Parameters and flags come first, then bank 1, then banks 2 to 64. Without includeEnabled the
// switch is neither written nor changed.
void ZArp::Store(ZStoreContext& context, bool includeEnabled)
{
    ZXMLNode& node = context.Node();
    if (includeEnabled)
        ZValueStore::LoadStoreXML(context, Enabled, ArpKeyOf(Enabled), false);
    // Runs after Enabled may have been loaded, so the remembered state agrees with the switch.
    lastEnabled_ = Enabled.GetState();
    ZValueStore::LoadStoreXML(context, Steps, ArpKeyOf(Steps), 8);
    if (context.IsSaving())
    {
        // Rate is stored as a plain index and omitted at 4. Loading clamps as well, so a stored 12
        // becomes 9, the last rate.
        const int32_t index = std::clamp(Rate.GetIndex(), 0, kRateCount - 1);
        if (index != kStoredRateDefault)
            node.SetAttribute(ZXMLKey(ZString("Rate")), ZVariant(index));
    }
    else
    {
        const ZVariant* rate = node.FindAttribute(ZXMLKey(ZString("Rate")));
        const int32_t index = rate != nullptr ? rate->ToInt32() : kStoredRateDefault;
        Rate.GetValue().Set(std::clamp(index, 0, kRateCount - 1));
    }
    ZValueStore::LoadStoreXML(context, Octaves, ArpKeyOf(Octaves), 1);
    ZValueStore::LoadStoreXML(context, NoteLength, ZString("NoteLength"), 1.0);
    ArpFlag(context, "NoteLength8", NoteLength8, false);
    ZValueStore::LoadStoreXML(context, Shuffle, ArpKeyOf(Shuffle), 0.0);
    ZValueStore::LoadStoreXML(context, SequenceLength, ArpKeyOf(SequenceLength), 32);
    ZValueStore::LoadStoreXML(context, Channel, ArpKeyOf(Channel), 0);
    ZValueStore::LoadStoreXML(context, Bank, ArpKeyOf(Bank), 1);
    Tempo.StoreUnderOwnKey(context);
    ZValueStore::LoadStoreXML(context, Hold, ArpKeyOf(Hold), false);
    ArpFlag(context, "Monophonic", Monophonic, false);
    ArpFlag(context, "IgnoreVelocity", IgnoreVelocity, true);
    ArpFlag(context, "AutoReset", AutoReset, true);

    // Bank 1 has no element of its own: its matrices lie directly in the node that carries the
    // parameters. EnsureBank makes sure it exists in both directions.
    EnsureBank(1).Store(context);
    if (context.IsSaving())
    {
        // A bank with nothing but default matrices still gets its element, because on loading the
        // element alone makes the bank exist.
        for (int32_t k = 2; k <= kBankCount; ++k)
            if (HasBank(k))
            {
                ZStoreContext child = context.For(node.SubItem(ZString("Bank") + ZString::FromInteger(k)));
                banks_[size_t(k - 1)].Store(child);
            }
        return;
    }
    // Banks left from the previous state go first; otherwise one that the loaded state lacks would
    // survive.
    for (int32_t k = 2; k <= kBankCount; ++k)
        DeleteBank(k);
    for (int32_t k = 2; k <= kBankCount; ++k)
        if (ZXMLNode* element = node.FindSubItem(ZString("Bank") + ZString::FromInteger(k)))
        {
            ZStoreContext child = context.For(*element);
            EnsureBank(k).Store(child);
        }
}
