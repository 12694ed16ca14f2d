#include "library/multiparams/links/ZValueStore.h"

#include <cmath>

void ZValueStore::LoadStoreXML(ZStoreContext& context, ZValueParameter& parameter, const ZString& key,
                               double defaultValue)
{
    LoadStoreXML(context, parameter, ZXMLKey(key), defaultValue);
}

void ZValueStore::LoadStoreXML(ZStoreContext& context, ZValueParameter& parameter, const ZXMLKey& key,
                               double defaultValue)
{
    ZXMLNode& node = context.Node();
    ZBoundDouble& value = parameter.GetValue();
    if (context.IsSaving())
    {
        if (std::fabs(value.Get() - defaultValue) >= 1e-10)
            node.SetAttribute(key, ZVariant(parameter.ToStoredValue(value.Get())));
        return;
    }
    const ZVariant* attribute = node.FindAttribute(key);
    double v = attribute != nullptr ? parameter.FromStoredValue(attribute->ToDouble()) : defaultValue;
    if (!(v >= value.GetMinimum()))  // NaN too
        v = value.GetMinimum();
    if (v > value.GetMaximum())
        v = value.GetMaximum();
    parameter.StoreEffective(v);
    value.MarkSet();
    value.Replace(v);
}

void ZValueStore::LoadStoreXML(ZStoreContext& context, ZSwitchParameter& parameter, const ZString& key,
                               bool defaultState)
{
    ZXMLNode& node = context.Node();
    if (context.IsSaving())
    {
        if (parameter.GetState() != defaultState)
            node.SetAttribute(ZXMLKey(key), ZVariant(parameter.GetState()));
        return;
    }
    const ZVariant* attribute = node.FindAttribute(ZXMLKey(key));
    const bool on = attribute != nullptr ? attribute->ToBool() : defaultState;
    parameter.SetNormalized(on ? 1.0 : 0.0);
}

void ZValueStore::LoadStoreXML(ZStoreContext& context, ZIntegerParameter& parameter, const ZString& key,
                               int32_t defaultValue)
{
    ZXMLNode& node = context.Node();
    if (context.IsSaving())
    {
        if (parameter.GetCurrentValue() != defaultValue)
            node.SetAttribute(ZXMLKey(key), ZVariant(int32_t(parameter.GetCurrentValue())));
        return;
    }
    const ZVariant* attribute = node.FindAttribute(ZXMLKey(key));
    const int32_t v = attribute != nullptr ? attribute->ToInt32() : defaultValue;
    ZBoundInt& value = parameter.GetValue();
    value.Set(v < value.GetMinimum() ? value.GetMinimum() : (v > value.GetMaximum() ? value.GetMaximum() : v));
}

void ZValueStore::LoadStoreFlag(ZStoreContext& context, const ZString& key, bool& field, bool defaultValue)
{
    LoadStoreFlag(context, ZXMLKey(key), field, defaultValue);
}

void ZValueStore::LoadStoreFlag(ZStoreContext& context, const ZXMLKey& key, bool& field, bool defaultValue)
{
    ZXMLNode& node = context.Node();
    if (context.IsSaving())
    {
        if (field != defaultValue)
            node.SetAttribute(key, ZVariant(field));
        return;
    }
    const ZVariant* attribute = node.FindAttribute(key);
    field = attribute != nullptr ? attribute->ToBool() : defaultValue;
}

void ZValueStore::LoadStoreDouble(ZStoreContext& context, const ZString& key, double& field, double defaultValue)
{
    ZXMLNode& node = context.Node();
    if (context.IsSaving())
    {
        if (std::fabs(field - defaultValue) >= 1e-10)
            node.SetAttribute(ZXMLKey(key), ZVariant(field));
        return;
    }
    const ZVariant* attribute = node.FindAttribute(ZXMLKey(key));
    field = attribute != nullptr ? attribute->ToDouble() : defaultValue;
}

void ZValueStore::LoadStoreInteger(ZStoreContext& context, const ZString& key, int32_t& field, int32_t defaultValue)
{
    ZXMLNode& node = context.Node();
    if (context.IsSaving())
    {
        if (field != defaultValue)
            node.SetAttribute(ZXMLKey(key), ZVariant(int32_t(field)));
        return;
    }
    const ZVariant* attribute = node.FindAttribute(ZXMLKey(key));
    field = attribute != nullptr ? attribute->ToInt32() : defaultValue;
}

void ZValueStore::LoadStoreText(ZStoreContext& context, const ZString& key, ZString& field)
{
    ZXMLNode& node = context.Node();
    if (context.IsSaving())
    {
        if (!field.IsEmpty())
            node.SetAttribute(ZXMLKey(key), ZVariant(field));
        return;
    }
    const ZVariant* attribute = node.FindAttribute(ZXMLKey(key));
    field = attribute != nullptr ? attribute->ToString() : ZString();
}
