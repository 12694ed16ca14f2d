#pragma once
// ZGUIFactory: the one registry of the GUI description. The 47 element names ("grid", "knob", ...) map to element
// creators, which build a control or a layout under a parent; the 30 value-type names of a "value" or "maxvalue"
// element's "type" ("int", "frequency", ...) map to value creators, which build a typed value object. Names
// compare without regard to the case of A to Z and to accents; a name that is not registered finds nothing,
// which is how the child elements controls read themselves pass through.
//
// Two hash tables (32 element buckets, 8 value-type buckets), each bucket kept sorted so that a lookup is a hash
// and a bisection over the name as it stands, without allocating. Filled once on first use, then only read.
// GUI thread only; no lock (nothing writes after construction but the installation of builders at start-up).
//
// Element creators build through a builder the layer of the element's family installs (SetElementBuilder): the
// GUI runtime's layouts and plain controls from the start, the control families as they come. An element whose
// family has installed none builds nothing yet.

#include "library/core/strings/ZString.h"
#include "library/gui/runtime/ZControlElementRegistry.h"

#include <cstdint>
#include <memory>
#include <vector>

class ZBoundValue;
class ZControl;
class ZImageRegistry;
class ZLayout;
class ZXMLNode;

// How a skinned family makes the controls of one type of the product editor's layout (the "type" of a "control"
// element: "knob", "switch", "xypad", ...). The editor builder asks for the type and builds nothing for one that
// no family has installed.
struct ZLayoutControlType
{
    // A new control, a child of parent (which owns it), showing the value objects (either may be null; borrowed:
    // the editor binds the control, which then shows its binding's display copies).
    ZControl* (*create)(ZControl& parent, const ZString& name, ZBoundValue* value, ZBoundValue* second) = nullptr;
    // Reads the control's skin from its layout element, images from the editor's set (null: the global registry).
    // Throws ZException with the family's loading errors.
    void (*load)(ZControl& control, const ZXMLNode& node, ZImageRegistry* images) = nullptr;
    // Gives the control the editor's scale, which its skin lengths are multiplied by; null: the control has no
    // scale of its own.
    void (*setScale)(ZControl& control, double scaleX, double scaleY) = nullptr;
};

// The base of every registry entry: a registered name (a literal, referenced in place).
class ZGUICreator
{
public:
    explicit ZGUICreator(const ZString& name) : name_(name) {}
    virtual ~ZGUICreator() = default;
    ZGUICreator(const ZGUICreator&) = delete;
    ZGUICreator& operator=(const ZGUICreator&) = delete;

    const ZString& GetName() const { return name_; }

private:
    ZString name_;
};

// Builds a control or a layout under the parent from its element; the layout given is the one the element
// stands in (null: none).
class ZGUIElementCreator : public ZGUICreator
{
public:
    using Builder = ZControlElementRegistry::Creator;

    using ZGUICreator::ZGUICreator;
    // Nothing while no builder is installed.
    void Create(ZControl& parent, const ZXMLNode& node, ZLayout* layout) const;
    void SetBuilder(Builder builder) { builder_ = builder; }
    Builder GetBuilder() const { return builder_; }

private:
    Builder builder_ = nullptr;
};

// Builds a typed value object from a "value" or "maxvalue" element; owned by the caller.
class ZGUIValueCreator : public ZGUICreator
{
public:
    using ZGUICreator::ZGUICreator;
    // Null where the value type is not built yet.
    virtual std::unique_ptr<ZBoundValue> Create(ZXMLNode& node) const = 0;
};

class ZGUIFactory
{
public:
    static constexpr int32_t kElementBuckets = 32;
    static constexpr int32_t kValueTypeBuckets = 8;
    static constexpr int32_t kLayoutControlTypes = 14;
    using Bucket = std::vector<ZGUICreator*>;

    // The registry, built on first use and kept for the process.
    static ZGUIFactory& Get();

    // An empty registry; Get's fills itself with every name.
    explicit ZGUIFactory(bool registerNames = true);
    ~ZGUIFactory();
    ZGUIFactory(const ZGUIFactory&) = delete;
    ZGUIFactory& operator=(const ZGUIFactory&) = delete;

    // The entry of the node's element name, or null.
    ZGUIElementCreator* FindElement(const ZXMLNode& node) const;
    ZGUIElementCreator* FindElementByName(const ZString& name) const;
    // The value object of the node's "type" (null for a type not registered). Throws "Could not find required
    // attribute ({0})." without a "type".
    std::unique_ptr<ZBoundValue> FindValueType(ZXMLNode& node) const;
    ZGUIValueCreator* FindValueTypeByName(const ZString& name) const;

    // Installs the builder of a registered element name; false for a name that is not registered.
    bool SetElementBuilder(const ZString& name, ZGUIElementCreator::Builder builder);

    // The product editor's control types (GetLayoutControlTypeNames); a family installs its own at start-up.
    // False for a name that is not one of them.
    bool SetLayoutControlType(const ZString& name, const ZLayoutControlType& type);
    // The installed type of the name (case of A to Z and accents ignored); null when none is installed.
    const ZLayoutControlType* FindLayoutControlType(const ZString& name) const;

    int32_t GetElementCount() const { return elementCount_; }
    int32_t GetValueTypeCount() const { return valueTypeCount_; }
    const Bucket& GetElementBucket(int32_t index) const { return elements_[index]; }
    const Bucket& GetValueTypeBucket(int32_t index) const { return valueTypes_[index]; }

    // The name hash both tables place by (A to Z counted as a to z); an empty name hashes to 0.
    static uint32_t HashName(const ZString& name);
    static int32_t ElementBucketOf(uint32_t hash) { return int32_t(((hash >> 11) ^ hash) & (kElementBuckets - 1)); }
    static int32_t ValueTypeBucketOf(uint32_t hash) { return int32_t(((hash >> 11) ^ hash) & (kValueTypeBuckets - 1)); }

    // Takes the entry into the bucket in name order; the index it now stands at.
    static int32_t Insert(Bucket& bucket, ZGUICreator* entry);
    // Where the entry goes between low and high (inclusive); -1 when high < low.
    static int32_t FindInsertPosition(const Bucket& bucket, int32_t low, int32_t high, const ZGUICreator& entry,
                                      bool preferUpper);
    // The entry whose name equals the key (case of A to Z and accents ignored), by bisection; null when none.
    static ZGUICreator* Search(const Bucket& bucket, const ZString& key);

    // Registration of one entry (the factory owns it).
    void AddElement(std::unique_ptr<ZGUIElementCreator> entry);
    void AddValueType(std::unique_ptr<ZGUIValueCreator> entry);

private:
    void RegisterNames();
    void Clear() noexcept;

    Bucket elements_[kElementBuckets];
    Bucket valueTypes_[kValueTypeBuckets];
    ZLayoutControlType layoutTypes_[kLayoutControlTypes];
    int32_t elementCount_ = 0;
    int32_t valueTypeCount_ = 0;
};

// The element names in registration order (47) and the value-type names (30).
const char* const* GetGUIElementNames(int32_t& count);
// The product editor's control types (14): the layout's twelve with an attached multiparameter ("knob" stands for
// the empty type), "button" (the shell's buttons and locks) and "presets" (the preset selector).
const char* const* GetLayoutControlTypeNames(int32_t& count);
const char* const* GetGUIValueTypeNames(int32_t& count);
