// The AAX description and the creation procedures: what the host's library reads of the plug-in at
// registration (one effect, one component per channel layout) and how it makes an instance.

#include "library/adapters/ZProductFactory.h"
#include "library/adapters/aax/ZAAXGUI.h"
#include "library/adapters/aax/ZAudioPluginAAXAdapter.h"
#include "library/core/ZException.h"
#include "library/plugin/ZAudioPlugin.h"
#include "library/runtime/ZModule.h"
#include "platform/ZProcessor.h"

#include <algorithm>
#include <string>

using namespace platform::aax;

namespace
{
constexpr AAX_CTypeID kManufacturerId = FourCC('T', 'L', 'W', 'B');
constexpr AAX_CTypeID kProductId = FourCC('A', 'u', 'r', 'v');
constexpr uint32_t kAudioSuiteTypeBase = 0x32353F2Bu;
constexpr uint32_t kPackageVersion = 0x00020800u;

// The module reference for the time of a creation; the adapter takes its own.
struct ModuleHold
{
    ZModule* module;
    // Runs on every way out of the creating function, so an early return or an exception gives the
    // reference back too.
    ~ModuleHold() { module->ZModuleDecRef(); }
};

// Wraps the raw pointer from CreateProductPlugin at once, so the caller's unique_ptr owns it. A
// null result is passed on and both callers test for it. Multichannel use is switched off here,
// before either caller initialises the plug-in or wraps it in an adapter.
std::unique_ptr<ZAudioPlugin> CreatePlugin(const char* productName, const char* category, ZModule*& module)
{
    const ZPluginCreateInfo info{module, ZString::FromCString(productName), ZString::FromCString(category)};
    std::unique_ptr<ZAudioPlugin> plugin(CreateProductPlugin(info));
    if (plugin != nullptr)
        plugin->SetMultichannelAllowed(false);
    return plugin;
}

// Maps a channel count to the AAX stem format, whose low 16 bits repeat the count (0x00130010 is
// 16 channels). The flag is needed because four channels exist in both families: plain gives
// 0x00040004, ambisonic 0x000E0004. A count outside the chosen family gives AAX_eStemFormat_None.
uint32_t StemFormat(int32_t channels, bool ambisonic)
{
    if (ambisonic)
        return channels == 4    ? 0x000E0004u
               : channels == 9  ? 0x00120009u
               : channels == 16 ? 0x00130010u
                                : AAX_eStemFormat_None;
    static constexpr uint32_t formats[] = {0x00000001u, 0x00010002u, 0x00020003u, 0x00040004u,
                                           0x00050005u, 0x00060006u, 0x000B0007u, 0x000C0008u};
    return channels >= 1 && channels <= 8 ? formats[channels - 1] : AAX_eStemFormat_None;
}

// The host calls this through the pointer registered in GetEffectDescriptions and passes no names,
// so they are fixed here; they must match those used to fill the record there.
void* CreateEffectParameters() { return ZAAXDispatchCreateInstance("Aurovane", "Reverb"); }
void* CreateEffectGUI() { return ZAAXDispatchCreateGUI("Aurovane"); }

// Adds one component, that is one channel layout, to the effect. The ports come from the record
// and are the same for each layout; only the stem formats and the ids differ. index must be unique
// within the effect, because it is added to both id bases below.
void DescribeComponent(AAX_IEffectDescriptor& effect, const ZAAXPluginInformation& record, int32_t inputs,
                       int32_t outputs, uint32_t index, bool ambisonic)
{
    AAX_IComponentDescriptor* component = effect.NewComponentDescriptor();
    if (component == nullptr)
        return;
    component->AddAudioIn(kAAXFieldAudioIn);
    if (record.inputPorts >= 2)
        component->AddSideChainIn(kAAXFieldSideChainIn);
    component->AddAudioOut(kAAXFieldAudioOut);
    // Port 1 is the main output added above, so the auxiliary stems start at 2: three output ports
    // give "Output 2" and "Output 3", both stereo whatever the main layout is.
    for (int32_t j = 2; j <= record.outputPorts; ++j)
        component->AddAuxOutputStem(0, AAX_eStemFormat_Stereo, ("Output " + std::to_string(j)).c_str());
    component->AddAudioBufferLength(kAAXFieldBufferLength);
    component->AddDataInPort(kAAXFieldBypass, 4, AAX_eDataInPortType_Unbuffered);
    component->AddPrivateData(kAAXFieldInstance, 8, 0);
    if (record.midiInput)
        component->AddMIDINode(kAAXFieldMIDIIn, AAX_eMIDINodeType_LocalInput, "Aurovane", 0xFFFF);
    if (record.midiOutput)
        component->AddMIDINode(kAAXFieldMIDIOut, AAX_eMIDINodeType_LocalOutput, "Aurovane Out", 0xFFFF);
    AAX_IPropertyMap* properties = component->NewPropertyMap();
    if (properties != nullptr)
    {
        properties->AddProperty(AAX_eProperty_ManufacturerID, int32_t(kManufacturerId));
        properties->AddProperty(AAX_eProperty_ProductID, int32_t(kProductId));
        properties->AddProperty(60, 1);
        properties->AddProperty(AAX_eProperty_InputStemFormat, int32_t(StemFormat(inputs, ambisonic)));
        properties->AddProperty(AAX_eProperty_OutputStemFormat, int32_t(StemFormat(outputs, ambisonic)));
        // Hosts find a plug-in type again by these ids when they open a saved session, so the
        // index of an existing layout must not change.
        properties->AddProperty(AAX_eProperty_PlugInID_Native, int32_t(kManufacturerId + index));
        properties->AddProperty(AAX_eProperty_PlugInID_AudioSuite, int32_t(kAudioSuiteTypeBase + index));
        properties->AddProperty(304, 1);
        properties->AddProperty(308, 1);
    }
    component->AddProcessProc_Native(&ZAAXProcessCallback, properties, nullptr, nullptr, nullptr);
    effect.AddComponent(component);
}
}

AAX_Result GetEffectDescriptions(AAX_ICollection* collection)
{
    AAX_IEffectDescriptor* effect = collection != nullptr ? collection->NewDescriptor() : nullptr;
    if (effect == nullptr)
        return AAX_ERROR_NULL_OBJECT;
    ZAAXPluginInformation record;
    // Makes a temporary plug-in to learn its ports and channel range. If that fails, the maximum
    // stays 0, the range tests below all fail, and the effect is registered without components.
    ZAAXDispatchGetPluginInformation("Aurovane", "Reverb", &record);
    effect->AddName("Aurovane");
    effect->AddCategory(AAX_ePlugInCategory_Reverb);
    effect->AddProcPtr(reinterpret_cast<void*>(&CreateEffectParameters), kAAX_ProcPtrID_Create_EffectParameters);
    effect->AddProcPtr(reinterpret_cast<void*>(&CreateEffectGUI), kAAX_ProcPtrID_Create_EffectGUI);
    const int32_t lo = record.minChannels, hi = record.maxChannels;
    if (lo <= 1 && hi >= 1)
        DescribeComponent(*effect, record, 1, 1, 0, false);
    // A range that includes stereo gives two layouts, mono to stereo and stereo to stereo.
    if (lo <= 2 && hi >= 2)
    {
        DescribeComponent(*effect, record, 1, 2, 1, false);
        DescribeComponent(*effect, record, 2, 2, 2, false);
    }
    // The index continues the numbering of the layouts above, in which n outputs with 1 to n
    // inputs take n consecutive numbers. Only the last of each group, n in and n out, is
    // described: 3 channels get 5, 4 get 9 and 8 get 35.
    for (int32_t n = 3; n <= 8; ++n)
        if (lo <= n && n <= hi)
            DescribeComponent(*effect, record, n, n, uint32_t(n * (n + 1) / 2 - 1), false);
    // The ambisonic layouts take distinct type ids after the last plain one (35).
    if (hi > 8)
    {
        uint32_t index = 36;
        // Gives 36, 37 and 38. Four channels were already described as a plain layout with index
        // 9, so the flag and a separate index keep the two apart.
        for (int32_t n : {4, 9, 16})
            DescribeComponent(*effect, record, n, n, index++, true);
    }
    collection->AddEffect("Aurovane", effect);
    collection->SetManufacturerName("Tallowby");
    collection->AddPackageName("Aurovane");
    collection->SetPackageVersion(kPackageVersion);
    return AAX_SUCCESS;
}

extern "C" AAX_CEffectParameters* ZAAXDispatchCreateInstance(const char* productName, const char* category)
{
    const platform::ZFlushToZeroScope flushToZero;
    try
    {
        ZModule* module = ZModuleAcquireReference(ZString::FromCString(productName));
        // Declared before the plug-in, so on a failed creation the plug-in is destroyed first and
        // the module reference dropped after it. On success the adapter is built before this
        // reference goes.
        const ModuleHold hold{module};
        std::unique_ptr<ZAudioPlugin> plugin = CreatePlugin(productName, category, module);
        if (plugin == nullptr)
            return nullptr;
        return new ZAudioPluginAAXAdapter(std::move(plugin), module);
    }
    catch (const ZException&)
    {
        // Not logged here, because CreateProductPlugin reports a ZException to the user before
        // passing it on. Other exceptions are logged below, and none crosses the C interface.
        return nullptr;
    }
    catch (...)
    {
        LogSystemException("AAX Plugin main");
        return nullptr;
    }
}

// The editor object of an instance; the instance it shows holds the module.
extern "C" void* ZAAXDispatchCreateGUI(const char*)
{
    // The cast to AAX_CEffectGUI* comes before the conversion to void*, since void* forgets the
    // type: the host must get the address of that base, which can differ from the address of the
    // ZAAXGUI.
    return ZContainExceptions(
        "AAX Plugin main", [&]() -> void* { return static_cast<AAX_CEffectGUI*>(new ZAAXGUI()); },
        static_cast<void*>(nullptr));
}

extern "C" void ZAAXDispatchGetPluginInformation(const char* productName, const char* category,
                                                 ZAAXPluginInformation* record)
{
    if (record == nullptr)
        return;
    // A plug-in that cannot be made describes no component (maximum 0).
    *record = ZAAXPluginInformation{};
    const platform::ZFlushToZeroScope flushToZero;
    ZContainExceptions("AAX Plugin main",
                       [&]
                       {
                           ZModule* module = ZModuleAcquireReference(ZString::FromCString(productName));
                           const ModuleHold hold{module};
                           std::unique_ptr<ZAudioPlugin> plugin = CreatePlugin(productName, category, module);
                           if (plugin == nullptr)
                               return;
                           // The port counts and channel range are read only between Initialize
                           // and Uninitialize; if Initialize throws, the record keeps its
                           // defaults.
                           plugin->Initialize();
                           record->inputPorts = plugin->GetInputPortCount();
                           record->outputPorts = plugin->GetOutputPortCount();
                           record->minChannels = plugin->GetClassSettings().minChannels;
                           // The smaller limit wins: a class maximum of 16 with 8 channels per
                           // port gives 8, and then no ambisonic layout is described.
                           record->maxChannels =
                               std::min(plugin->GetClassSettings().maxChannels, plugin->GetChannelsPerPort());
                           record->midiInput = (plugin->GetMIDIFlags() & ZAudioPlugin::kMIDIFlagInput) != 0;
                           record->midiOutput = (plugin->GetMIDIFlags() & ZAudioPlugin::kMIDIFlagOutput) != 0;
                           plugin->Uninitialize();
                       });
}
