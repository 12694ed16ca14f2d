#include "library/gui/text/ZFont.h"

#include "library/core/ZException.h"
#include "library/core/streams/ZStream.h"
#include "library/gui/text/ZFontGlobals.h"
#include "library/io/streams/ZFileStream.h"
#include "library/io/xml/ZStoreFields.h"
#include "library/runtime/ZModule.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace fontglobals
{
State& Get()
{
    static State state;
    return state;
}
}  // namespace fontglobals

namespace
{
// Reads a whole stream (its remaining bytes) into memory; bounded by what the stream says it holds.
std::vector<uint8_t> ReadWholeFontStream(ZStream& stream)
{
    std::vector<uint8_t> bytes;
    const int64_t size = stream.GetSize();
    const int64_t position = stream.GetPosition();
    if (size > position)
        bytes.reserve(static_cast<size_t>(std::min<int64_t>(size - position, int64_t(1) << 30)));
    uint8_t chunk[65536];
    for (;;)
    {
        const int64_t got = stream.Read(chunk, sizeof(chunk));
        if (got <= 0)
            break;
        bytes.insert(bytes.end(), chunk, chunk + got);
        if (bytes.size() > (size_t(1) << 30))
            throw ZException("Invalid file contents. Invalid font file format.", kErrorInvalidData);
    }
    return bytes;
}

bool IsPlainStyleName(const ZString& style)
{
    return style.CompareNoCase("regular") == 0 || style.CompareNoCase("italic") == 0 ||
           style.CompareNoCase("bold") == 0;
}

// Runs body; a std::bad_alloc from it (a font file of up to 1 GB read whole, FreeType's own tables) leaves as the
// framework's "Out of memory.".
template <class Body>
void GuardFontMemory(Body&& body)
{
    try
    {
        body();
    }
    catch (const std::bad_alloc&)
    {
        throw ZException("Out of memory.");
    }
}

// The shrink factor as the single-precision value it is written with.
constexpr double kFontShrinkStep = static_cast<double>(0.9f);

// The most pixels a face's ascent, descent, line height, advances and glyph boxes may take at a size of ppem pixels
// per em: eight ems, with room for a few pixels of hinting at the smallest sizes. Real faces stay within three.
int32_t FontPixelLimit(int32_t ppemX, int32_t ppemY) { return 8 * std::max({ppemX, ppemY, 1}) + 16; }
}  // namespace

// ---- ZFontFaceInfo ----

void ZFontFaceInfo::Store(const ZStoreContext& context)
{
    ZXMLNode& node = context.Node();
    if (context.IsSaving())
    {
        node.SetAttribute("Path", ZVariant(path));
        node.SetAttribute("Face", ZVariant(face));
    }
    else
    {
        path = node.GetAttributeText("Path", ZString());
        face = node.GetAttributeText("Face", ZString());
    }
    zstore::Bool(context, "I", italic, false);
    zstore::Bool(context, "B", bold, false);
}

void ZFontFaceInfo::ReadFromFace(platform::ZFreeTypeFace ftFace)
{
    const platform::ZFreeTypeNames names = platform::GetFreeTypeNames(ftFace);
    if (!names.hasFamily)
        throw ZException("Invalid font family name.");
    ZString name = ZString::FromCString(names.family.c_str());
    const ZString style = ZString::FromCString(names.style.c_str());
    if (!style.IsEmpty() && !IsPlainStyleName(style))
    {
        name += u' ';
        name += style;
    }
    face = name;
    italic = names.italic;
    bold = names.bold;
}

// ---- ZFontFace ----

ZFontFace::~ZFontFace()
{
    glyphMap_.reset();
    for (ZGlyph& glyph : direct_)
        glyph.mask.reset();
    platform::CloseFreeTypeFace(ftFace_);
    ftFace_ = nullptr;
}

ZFontFace* ZFontFace::FindFace(const ZFontFaceInfo& info, double height, double width)
{
    fontglobals::State& state = fontglobals::Get();
    const ZLockGuard guard = ZLockGuard::Wait(state.faceListLock);
    for (ZFontFace* listed : state.faces)
    {
        if (listed->face.CompareNoCase(info.face) == 0 && listed->italic == info.italic && listed->bold == info.bold &&
            std::fabs(listed->height_ - height) < 1e-4 && std::fabs(listed->width_ - width) < 1e-4)
        {
            listed->refCount_.fetch_add(1, std::memory_order_acq_rel);
            return listed;
        }
    }
    auto built = std::make_unique<ZFontFace>();
    GuardFontMemory(
        [&]
        {
            built->OpenFile(info.path);
            built->ApplySyntheticStyles(info.bold, info.italic);
            built->SetPixelSize(height, width);
        });
    built->refCount_.store(1, std::memory_order_release);
    built->registered_ = true;
    state.faces.push_back(built.get());
    return built.release();
}

void ZFontFace::Release()
{
    if (!registered_)
    {
        delete this;
        return;
    }
    fontglobals::State& state = fontglobals::Get();
    bool last = false;
    {
        const ZLockGuard guard = ZLockGuard::Wait(state.faceListLock);
        if (refCount_.fetch_sub(1, std::memory_order_acq_rel) - 1 <= 0)
        {
            state.faces.erase(std::remove(state.faces.begin(), state.faces.end(), this), state.faces.end());
            last = true;
        }
    }
    if (last)
        delete this;
}

void ZFontFace::OpenFile(const ZString& filePath)
{
    std::vector<uint8_t> bytes;
    {
        ZFileStream file(filePath, ZFileStream::kRead);
        bytes = ReadWholeFontStream(file);
    }
    OpenFontData(std::move(bytes));
    path = filePath;
}

void ZFontFace::OpenFontData(std::vector<uint8_t> data)
{
    fileData_ = std::move(data);
    try
    {
        OpenFontFile(fileData_.data(), static_cast<int64_t>(fileData_.size()));
    }
    catch (...)
    {
        fileData_.clear();
        fileData_.shrink_to_fit();
        throw;
    }
}

void ZFontFace::OpenFontFile(const uint8_t* data, int64_t size)
{
    platform::ZFreeTypeFace opened = nullptr;
    const int32_t error = platform::OpenFreeTypeFaceMemory(data, size, opened);
    if (error != 0)
    {
        throw ZException(error == platform::kFreeTypeUnknownFileFormat
                             ? ZString("Invalid file contents. Unknown font file format.")
                             : ZString("Invalid file contents. Invalid font file format."),
                         kErrorInvalidData);
    }
    platform::CloseFreeTypeFace(ftFace_);
    ftFace_ = opened;
    ReadFromFace(ftFace_);
    ascent_ = descent_ = lineHeight_ = 0;
}

void ZFontFace::ApplySyntheticStyles(bool wantBold, bool wantItalic)
{
    if (ftFace_ == nullptr)
        return;
    if (wantItalic && !italic)
    {
        italic = true;
        transformXY_ = 0x4000;
        transformXX_ = 65536;
        if (wantBold && !bold)
        {
            bold = true;
            transformXX_ = 81920;
        }
    }
    else if (wantBold && !bold)
    {
        bold = true;
        transformXX_ = 81920;
        transformXY_ = 0;
    }
    else
    {
        return;
    }
    platform::SetFreeTypeTransform(ftFace_, transformXX_, transformXY_, 0, 65536);
}

void ZFontFace::SetPixelSize(double height, double width)
{
    if (ftFace_ == nullptr)
        throw ZException("Unable to accept required font size.");
    for (;;)
    {
        int32_t error = 0;
        if (width >= 0 && height >= 0)
        {
            error = platform::SetFreeTypeCharSize(ftFace_, static_cast<int64_t>(width * 64),
                                                  static_cast<int64_t>(height * 64));
        }
        else
        {
            // Pixel sizes arrive negated; a positive partner of a negative one counts as 0.
            const double w = std::clamp(-width, 0.0, 65535.0), h = std::clamp(-height, 0.0, 65535.0);
            error = platform::SetFreeTypePixelSizes(ftFace_, static_cast<uint32_t>(w), static_cast<uint32_t>(h));
        }
        const platform::ZFreeTypeSizeMetrics metrics = platform::GetFreeTypeSizeMetrics(ftFace_);
        if (error == 0 && metrics.height > 0)
        {
            // A legal face may still declare lines and advances thousands of times its em (units per em 16, a
            // descender of -32767): every text it lays out would then ask for gigabytes of mask. Such a face is
            // refused before anything is measured with it.
            const int64_t limit = int64_t(FontPixelLimit(metrics.ppemX, metrics.ppemY)) * 64;
            if (metrics.ascender > limit || -metrics.descender > limit || metrics.height > limit ||
                metrics.maxAdvance > limit)
                throw ZException("Invalid file contents. The font's metrics are out of proportion to its size.",
                                 kErrorInvalidData);
            ascent_ = static_cast<int32_t>(metrics.ascender / 64);
            descent_ = static_cast<int32_t>(-(metrics.descender / 64));
            lineHeight_ = std::max(static_cast<int32_t>(metrics.height / 64), ascent_ + descent_);
            glyphLimit_ = FontPixelLimit(metrics.ppemX, metrics.ppemY);
            height_ = height;
            width_ = width;
            return;
        }
        height *= kFontShrinkStep;
        if (!(std::fabs(height) > 1.0))
            throw ZException("Unable to accept required font size.");
    }
}

void ZFontFace::LoadGlyph(ZGlyph& glyph, uint32_t code)
{
    glyph.loaded = true;
    glyph.glyphIndex = ftFace_ != nullptr ? platform::GetFreeTypeCharIndex(ftFace_, code) : 0;
    platform::ZFreeTypeGlyph rendered;
    if (glyph.glyphIndex == 0 || !platform::LoadFreeTypeGlyph(ftFace_, glyph.glyphIndex, glyphLimit_, rendered))
        return;
    // A glyph beyond the face's bounds counts as one that failed to load: no advance, no mask.
    const int64_t limit = int64_t(glyphLimit_) * 64;
    if (rendered.advanceX > limit || rendered.advanceX < -limit || rendered.advanceY > limit ||
        rendered.advanceY < -limit)
        return;
    if (rendered.width > 0 && rendered.rows > 0 && rendered.buffer != nullptr)
    {
        auto mask = std::make_unique<ZAlphaMask>();
        // A mask that cannot be had (beyond the limit at a huge size, or no memory) leaves the glyph as a missing
        // one: lookups never fail the text being laid out.
        try
        {
            mask->SetSize(rendered.width, rendered.rows);
        }
        catch (const ZException&)
        {
            glyph.glyphIndex = 0;
            return;
        }
        for (int32_t y = 0; y < rendered.rows; ++y)
        {
            std::memcpy(mask->GetCoverage() + static_cast<size_t>(y) * rendered.width,
                        rendered.buffer + static_cast<ptrdiff_t>(y) * rendered.pitch,
                        static_cast<size_t>(rendered.width));
        }
        glyph.mask = std::move(mask);
    }
    glyph.advanceX = static_cast<int32_t>(rendered.advanceX);
    glyph.advanceY = static_cast<int32_t>(rendered.advanceY / 64);
    glyph.leftBearing = rendered.left;
    glyph.topBearing = rendered.top;
}

const ZGlyph& ZFontFace::GetGlyph(uint32_t code)
{
    if (code < 256)
    {
        // A loaded direct slot never changes again: it is read without the lock once published.
        if (directReady_[code].load(std::memory_order_acquire))
            return direct_[code];
        const ZLockGuard guard = ZLockGuard::Wait(glyphLock_);
        ZGlyph& slot = direct_[code];
        if (!slot.loaded)
            LoadGlyph(slot, code);
        directReady_[code].store(true, std::memory_order_release);
        return slot;
    }
    const ZLockGuard guard = ZLockGuard::Wait(glyphLock_);
    if (!glyphMap_)
        glyphMap_ = std::make_unique<GlyphBucket[]>(kGlyphBuckets);
    auto& pairs = glyphMap_[code & (kGlyphBuckets - 1)].pairs;
    const auto at = std::lower_bound(pairs.begin(), pairs.end(), code,
                                     [](const auto& pair, uint32_t wanted) { return pair.first < wanted; });
    if (at != pairs.end() && at->first == code)
        return *at->second;
    auto glyph = std::make_unique<ZGlyph>();
    LoadGlyph(*glyph, code);
    const ZGlyph& result = *glyph;
    pairs.insert(at, std::make_pair(code, std::move(glyph)));
    return result;
}

// ---- ZFontSpec ----

bool ZFontSpec::SameAs(const ZFontSpec& other) const
{
    return bold == other.bold && italic == other.italic && anyStyle == other.anyStyle &&
           std::fabs(height - other.height) < 1e-10 && std::fabs(width - other.width) < 1e-10 &&
           family.CompareNoCase(other.family) == 0;
}

// ---- ZFont ----

ZFont::~ZFont() { Clear(); }

void ZFont::InitLibrary()
{
    fontglobals::State& state = fontglobals::Get();
    if (state.useCount++ == 0)
    {
        // A lookup made while no engine ran found no fonts; the first start scans afresh.
        state.table.clear();
        state.scanned = false;
        state.started = platform::StartFreeType();
    }
}

void ZFont::DoneLibrary()
{
    fontglobals::State& state = fontglobals::Get();
    if (state.useCount <= 0)
        return;
    if (--state.useCount > 0)
        return;
    state.table.clear();
    state.scanned = false;
    std::vector<ZFontFace*> faces;
    {
        const ZLockGuard guard = ZLockGuard::Wait(state.faceListLock);
        faces.swap(state.faces);
    }
    for (ZFontFace* face : faces)
        delete face;
    if (state.started)
        platform::StopFreeType();
    state.started = false;
}

void ZFont::InstallEngineHooks() { SetFontEngineHooks(&ZFont::InitLibrary, &ZFont::DoneLibrary); }

void ZFont::Clear() noexcept
{
    ZContainExceptions("ZFont::Clear",
                       [&]
                       {
                           ZFontFace* face = face_;
                           face_ = nullptr;
                           if (face != nullptr)
                               face->Release();
                       });
}

void ZFont::Select(const ZFontSpec& spec)
{
    if (face_ != nullptr && spec.SameAs(spec_))
        return;
    spec_ = spec;
    ZFontFaceInfo info;
    FindSystemFont(spec.family, spec.bold, spec.italic, spec.anyStyle, info);
    SelectEntry(info, spec);
}

void ZFont::SelectEntry(const ZFontFaceInfo& entry, const ZFontSpec& spec)
{
    ZFontFaceInfo info = entry;
    info.italic = spec.italic;
    info.bold = spec.bold;
    // The synthetic styles compare the wanted styles with the file's own once it is opened.
    ZFontFace* face = ZFontFace::FindFace(info, spec.height, spec.width);
    Clear();
    face_ = face;
}

bool ZFont::SelectWithFallback(const ZFontSpec& spec) noexcept
{
    return ZContainExceptions(
        "ZFont::SelectWithFallback",
        [&]
        {
            auto attempt = [&](auto&& select)
            {
                try
                {
                    select();
                    return true;
                }
                catch (const ZException&)
                {
                    return false;
                }
            };
            ZFontSpec tried = spec;
            auto selectTried = [&] { Select(tried); };
            if (attempt(selectTried))
                return true;
            tried.anyStyle = true;
            bool selected = attempt(selectTried);
            int32_t count = 0;
            const ZString* families = GetFallbackFamilies(count);
            for (int32_t i = 0; i < count && !selected; ++i)
            {
                tried.family = families[i];
                selected = attempt(selectTried);
            }
            const auto& table = GetSystemFonts();
            for (size_t i = 0; i < table.size() && !selected; ++i)
            {
                tried.family = table[i]->face;
                selected = attempt(selectTried);
            }
            // Then every face of the table by its own file: a name stands for one entry of it only, and that one
            // may not open (a file damaged since it was cached) where another face of the name would.
            for (size_t i = 0; i < table.size() && !selected; ++i)
                selected = attempt([&] { SelectEntry(*table[i], spec); });
            // The wanted spec stays the current one, so asking for it again does not search again.
            spec_ = spec;
            return selected && face_ != nullptr;
        },
        false);
}

void ZFont::LoadFromStream(ZStream& stream, bool bold, bool italic, double height, double width)
{
    Clear();
    // A face that cannot be built is never shown: the font is left without one.
    GuardFontMemory(
        [&]
        {
            auto face = std::make_unique<ZFontFace>();
            face->OpenFontData(ReadWholeFontStream(stream));
            face->ApplySyntheticStyles(bold, italic);
            face->SetPixelSize(height, width);
            face_ = face.release();
        });
}
