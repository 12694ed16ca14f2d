#include "library/gui/controls/menus/ZPopupMenu.h"

#include "library/core/strings/ZFormatter.h"
#include "library/core/strings/ZKeywordTable.h"
#include "library/gui/draw/ZBitmap.h"
#include "library/gui/draw/ZDrawerToZBitmap.h"
#include "library/gui/runtime/ZStandardControlFactory.h"
#include "library/gui/runtime/ZWindowPaintHook.h"
#include "library/gui/runtime/ZWindows.h"
#include "library/gui/styles/ZStyle.h"
#include "library/gui/window/ZWindowSystem.h"
#include "library/io/xml/ZVariant.h"
#include "library/io/xml/ZXMLEntityTable.h"
#include "library/io/xml/ZXMLKey.h"
#include "library/io/xml/ZXMLNode.h"

#include <algorithm>
#include <utility>

namespace
{
constexpr const char* kMenuRowPattern =
    "<tr padding=0 cellspaces=0 height=100%><td valign=center width=MaxStdIconSizeX fillalpha=50 padding=3>"
    "<center>{0}</center></td><td valign=center autosize=1><left><b>{1}</b><p><alpha value=128>{2}</td></tr>";

constexpr int32_t kMenuKeyLeft = 0x25;
constexpr int32_t kMenuKeyUp = 0x26;
constexpr int32_t kMenuKeyRight = 0x27;
constexpr int32_t kMenuKeyDown = 0x28;
// The standard icon of the sub-menu arrow, and its width where no style gives one.
constexpr int32_t kArrowIcon = 1;
constexpr int32_t kFallbackArrowWidth = 8;

// The names of the icons beyond the standard table this layer itself refers to, used until the style installs
// its table.
struct ZMenuKnownIcon
{
    int32_t index;
    const char* name;
};
constexpr ZMenuKnownIcon kMenuKnownIcons[] = {{138, "controlitem"}};
}  // namespace

// ---- ZMenuItem ----

ZMenuItem::ZMenuItem(const ZCaption& caption, uint64_t value) : value_(value), caption_(caption) {}

ZMenuItem::ZMenuItem(const ZString& caption, const ZString& description, int32_t icon, uint64_t value) : value_(value)
{
    markup_ = BuildRowMarkup(caption, description, icon, false);
    ZCaptionData& data = caption_.Edit();
    if (GetCaptionRichTextFactory() != nullptr)
        data.SetRichTextFromMarkup(markup_);  // bad markup in the description throws; nothing is kept
    else
    {
        // Without the rich-text engine the row shows its caption and icon as plain text.
        data.SetText(caption);
        if (icon >= 0)
            data.SetStdIcon(icon);
    }
    caption_.Edit().SetBorders(0, 0);
}

std::unique_ptr<ZMenuItem> ZMenuItem::ZMenuItemFromCaption(const ZCaption& caption, uint64_t value)
{
    return std::unique_ptr<ZMenuItem>(new ZMenuItem(caption, value));
}

ZMenuItem::~ZMenuItem()
{
    if (subMenu_ != nullptr && ownsSubMenu_)
        delete subMenu_;
}

ZString ZMenuItem::StandardIconName(int32_t index)
{
    ZString name = ZCaptionData::GetStandardIconName(index);
    if (!name.IsEmpty())
        return name;
    if (index >= 0 && index < ZKeywords::StdIcon().GetCount())
        return ZKeywords::StdIcon().GetKeywordString(index);
    for (const ZMenuKnownIcon& icon : kMenuKnownIcons)
        if (icon.index == index)
            return ZString(icon.name);
    return ZString();
}

ZString ZMenuItem::BuildRowMarkup(const ZString& caption, const ZString& description, int32_t icon, bool bold)
{
    ZString shown = EscapeXMLText(caption);
    if (bold)
        shown = ZString("<b>") + shown + ZString("</b>");
    ZString iconMarkup;
    if (icon != -1)
    {
        const ZString name = StandardIconName(icon);
        if (!name.IsEmpty())
            iconMarkup = ZFormatter(ZString("<img icon={0} align=center valign=center>")).AppendString(name).GetText();
    }
    ZFormatter row{ZString(kMenuRowPattern)};
    row.AppendString(iconMarkup).AppendString(shown).AppendString(description);
    return row.GetText();
}

uint8_t ZMenuItem::GetRowState() const
{
    uint8_t bits = uint8_t(flags_ & 3);
    if (states_[0] != 0)
        bits |= 4;
    if (states_[1] != 0)
        bits |= 8;
    if (states_[2] != 0)
        bits |= 16;
    if (stateWord_ != 0)
        bits |= 32;
    return bits;
}

int32_t ZMenuItem::Measure(ZDrawer& drawer) const { return caption_.GetHeight(drawer); }

void ZMenuItem::SetSubMenu(ZPopupMenu* menu, bool owned)
{
    if (subMenu_ != nullptr && ownsSubMenu_ && subMenu_ != menu)
        delete subMenu_;
    subMenu_ = menu;
    ownsSubMenu_ = owned;
}

bool ZMenuItem::SetAttachedValue(int32_t key, uint64_t value) { return slots_.SetValue(key, value); }

bool ZMenuItem::SetAttachedObject(int32_t key, std::unique_ptr<ZMenuItemAttachment> object)
{
    return slots_.SetObject(key, std::move(object));
}

bool ZMenuItem::GetAttachedValue(int32_t key, uint64_t& value) const { return slots_.GetValue(key, value); }

ZMenuItemAttachment* ZMenuItem::GetAttachedObject(int32_t key) const { return slots_.GetObject(key); }

void ZMenuItem::ClearAttached(int32_t key) { slots_.Clear(key); }

// ---- Item list ----

ZPopupMenu::ItemList::~ItemList()
{
    if (ownsItems_)
        for (ZMenuItem* item : items_)
            delete item;
}

void ZPopupMenu::ItemList::Clear()
{
    if (ownsItems_)
        for (ZMenuItem* item : items_)
            delete item;
    items_.clear();
}

ZMenuItem* ZPopupMenu::ItemList::ItemAt(int32_t index) const
{
    return index >= 0 && index < ItemCount() ? items_[size_t(index)] : nullptr;
}

int32_t ZPopupMenu::ItemList::IndexOfItem(const ZMenuItem* item) const
{
    const auto found = std::find(items_.begin(), items_.end(), item);
    return found == items_.end() ? -1 : int32_t(found - items_.begin());
}

bool ZPopupMenu::ItemList::MoveItem(int32_t from, int32_t to)
{
    if (items_.empty())
        return false;
    from = std::clamp(from, 0, ItemCount() - 1);
    to = std::clamp(to, 0, ItemCount() - 1);
    if (from == to)
        return true;
    ZMenuItem* item = items_[size_t(from)];
    items_.erase(items_.begin() + from);
    items_.insert(items_.begin() + to, item);
    return true;
}

void ZPopupMenu::ItemList::Append(std::unique_ptr<ZMenuItem> item)
{
    items_.push_back(item.get());
    item.release();
}

// ---- ZMenuOwner ----

ZMenuOwner::~ZMenuOwner() = default;

void ZMenuOwner::OnMenuChoice(ZEvent40::PayloadType* payload)
{
    ZPopupMenu* menu = menu_.get();
    if (menu == nullptr || payload->sender != menu)
        return;
    // The menu is still handling the click that chose: it is forgotten first (the command may open the next
    // menu) and deleted later, never under its own feet.
    retired_ = std::move(menu_);
    choosing_ = true;
    try
    {
        OnMenuCommand(*menu, payload->words[1]);
    }
    catch (...)
    {
        choosing_ = false;
        throw;
    }
    choosing_ = false;
}

// ---- ZPopupMenu ----

ZPopupMenu::ZPopupMenu(ZControl* owner, const ZString& name) : ZControl(nullptr, name)
{
    ZWindows* root = owner != nullptr && owner->GetRoot() != nullptr ? owner->GetRoot() : ZWindows::Get();
    SetRoot(root);
    SetControlType(ZControlType::Menu);
    SetFocusable(true);
    SetResizable(false, false);
    SetCentreOnOpen(false);
    SetClosesWhenDeactivated(true);
    GetWindowStateOptions().saveWindowPos = false;
    GetWindowStateOptions().saveWindowSize = false;
    buttonBar_ = ZStandardControlFactory::DialogButtonBar(*this, 2);
    if (buttonBar_ != nullptr)
        AddLayout<ZSideLayout>(ZSideLayout::kBottom).Add(*buttonBar_);
    AddLayout<ZOccupyBorderLayout>(0, 0, 0, 8);
    ZNativeWindowOptions options;
    options.popup = true;
    if (root != nullptr && root->GetWindowSystem() != nullptr)
        MakeWindow(owner, ZString(), ZPoint{0, 0}, 1, 1, options);
    else
        SetWindowControl(true);
    SetCentreOnOpen(false);
}

ZPopupMenu::~ZPopupMenu()
{
    ZEvent24::PayloadType destroyed{nullptr, this, {0}};
    destroyedEvent_.ExecuteImmediately(&destroyed);
    if (openingMenu_ != nullptr)
        CloseSubMenus();
    if (ZPopupMenu& top = TopMenu(); top.keyTarget_ == this)
        top.keyTarget_ = nullptr;
    // Menus of a chain may be deleted in any order: nobody keeps a link to this one.
    if (openingMenu_ != nullptr && openingMenu_->openSubMenu_ == this)
        openingMenu_->openSubMenu_ = nullptr;
    if (openSubMenu_ != nullptr && openSubMenu_->openingMenu_ == this)
        openSubMenu_->openingMenu_ = nullptr;
}

ZMenuItem& ZPopupMenu::AddItem(std::unique_ptr<ZMenuItem> item)
{
    ZMenuItem& added = *item;
    items_.Append(std::move(item));
    rowHeights_.clear();
    return added;
}

ZMenuItem& ZPopupMenu::AddItem(const ZString& caption, const ZString& description, int32_t icon, uint64_t value)
{
    return AddItem(std::make_unique<ZMenuItem>(caption, description, icon, value));
}

int32_t ZPopupMenu::IconOf(const ZXMLNode& item)
{
    const ZVariant* icon = item.FindAttribute(ZXMLKey("icon"));
    if (icon == nullptr)
        return -1;
    const ZString text = icon->ToString();
    if (!text.IsEmpty() && text[0] >= u'0' && text[0] <= u'9')
        return std::clamp(icon->ToInt32(), -1, 138);
    // A standard icon's name; empty or unknown: icon 0.
    return std::max(0, ZKeywords::StdIcon().Find(text));
}

void ZPopupMenu::LoadFromXML(const ZXMLNode& node)
{
    ZControl::LoadFromXML(node);
    LoadItems(node, GetOwnerWindow());
}

void ZPopupMenu::AddSeparator()
{
    // A menu never starts with a separator.
    if (items_.ItemCount() == 0)
        return;
    ZCaption caption;
    if (GetCaptionRichTextFactory() != nullptr)
        caption.Edit().SetRichTextFromMarkup(ZString("<hline>"));
    auto item = ZMenuItem::ZMenuItemFromCaption(caption, kNoResult);
    item->SetFirstState(0);
    item->SetSeparator(true);
    AddItem(std::move(item));
}

int32_t ZPopupMenu::NextRowBeside(int32_t from, int32_t step) const
{
    const int32_t n = items_.ItemCount();
    int32_t row = from;
    for (int32_t i = 0; i < n; ++i)
    {
        row = ((row + step) % n + n) % n;
        if (!items_.ItemAt(row)->IsSeparator())
            return row;
    }
    return from;
}

void ZPopupMenu::LoadItems(const ZXMLNode& node, ZControl* owner)
{
    // Descriptions nest menus; no real menu goes this deep, and the limit keeps a hostile one off the stack.
    constexpr int32_t kMaxDepth = 16;
    struct Loader
    {
        ZControl* owner;
        void Load(ZPopupMenu& menu, const ZXMLNode& parent, int32_t depth) const
        {
            for (const ZXMLNode* child = parent.GetFirstChild(); child != nullptr; child = child->GetNext())
            {
                if (!child->IsNamed(ZString("item")))
                    continue;
                const auto text = [child](const char* name)
                { return child->GetAttributeText(ZXMLKey(name), ZString()); };
                // "id" is the command value ("value" the older name); neither: the item chooses no command.
                const ZVariant* id = child->FindAttribute(ZXMLKey("id"));
                if (id == nullptr)
                    id = child->FindAttribute(ZXMLKey("value"));
                ZMenuItem& item = menu.AddItem(text("text"), text("description"), IconOf(*child),
                                               id == nullptr ? kNoResult : uint64_t(id->ToInt64()));
                if (const ZString enabled = text("enabled"); !enabled.IsEmpty() && !ZVariant(enabled).ToBool())
                    item.SetFirstState(0);
                if (depth < kMaxDepth && child->GetFirstChild() != nullptr)
                {
                    auto sub = std::make_unique<ZPopupMenu>(owner, ZString("SubMenu"));
                    Load(*sub, *child, depth + 1);
                    if (sub->GetItems().ItemCount() > 0)
                        item.SetSubMenu(sub.release(), true);
                }
            }
        }
    };
    Loader{owner}.Load(*this, node, 0);
}

void ZPopupMenu::MeasureRows(ZDrawer* drawer)
{
    ZBitmap scratch(1, 1);
    ZDrawerToZBitmap measuring(scratch);
    // Measured in the fonts the rows are painted in: the menu's style, else (not shown yet) its opener's.
    ZStyleQueries* style = GetPaintHook().GetStyle();
    if (style == nullptr && IsWindowControl() && GetOwnerWindow() != nullptr)
        style = GetOwnerWindow()->GetPaintHook().GetStyle();
    if (style != nullptr)
        measuring.SetStyle(style, this);
    ZDrawer& d = drawer != nullptr ? *drawer : measuring;
    hasSubMenus_ = false;
    for (int32_t i = 0; i < items_.ItemCount() && !hasSubMenus_; ++i)
        hasSubMenus_ = items_.ItemAt(i)->GetSubMenu() != nullptr;
    arrowIconWidth_ = hasSubMenus_ ? MeasureArrowIcon() : 0;
    const int32_t extra = GetArrowWidth();
    rowHeights_.assign(size_t(items_.ItemCount()), kMinimumRowHeight);
    int32_t width = kMinimumWidth;
    int64_t total = 0;
    for (int32_t i = 0; i < items_.ItemCount(); ++i)
    {
        const ZMenuItem& item = *items_.ItemAt(i);
        rowHeights_[size_t(i)] = std::max(kMinimumRowHeight, item.Measure(d));
        width = std::max(width, item.GetCaption().GetMinimumWidth(d) + extra);
        total += rowHeights_[size_t(i)];
    }
    int32_t barHeight = 0;
    if (buttonBar_ != nullptr && buttonBar_->IsVisible())
    {
        buttonBar_->ComputeMinimumSizes();
        barHeight = buttonBar_->GetRequiredHeight();
    }
    columns_ = 1;
    rowsPerColumn_ = items_.ItemCount();
    columnWidth_ = 0;
    ZWindowSystem* system = GetRoot() != nullptr ? GetRoot()->GetWindowSystem() : nullptr;
    const ZPoint at{GetX(), GetY()};
    const ZRect area = system != nullptr ? system->GetPointMonitorRect(HasNativeWindow() ? &at : nullptr) : ZRect{};
    if ((wantedColumns_ > 1 && items_.ItemCount() > 1) ||
        (!area.IsEmpty() && total + kBottomBorder + barHeight > area.bottom - area.top + 1))
        LayOutColumns(width, barHeight);
    else
        SetMinimumSize(width, int32_t(std::min<int64_t>(total, INT32_MAX / 2)) + kBottomBorder + barHeight);
    SetClientSize(0, 0);
}

void ZPopupMenu::LayOutColumns(int32_t width, int32_t barHeight)
{
    ZWindowSystem* system = GetRoot() != nullptr ? GetRoot()->GetWindowSystem() : nullptr;
    const ZPoint at{GetX(), GetY()};
    const ZRect area = system != nullptr ? system->GetPointMonitorRect(HasNativeWindow() ? &at : nullptr) : ZRect{};
    // Without a screen the rows are limited by nothing.
    const int32_t areaWidth = area.IsEmpty() ? INT32_MAX / 2 : area.right - area.left + 1;
    const int32_t areaHeight = area.IsEmpty() ? INT32_MAX / 2 : area.bottom - area.top + 1;
    // One row height for all: the style's list row, the tallest row.
    ZStyle* style = dynamic_cast<ZStyle*>(GetPaintHook().GetStyle());
    int32_t rowHeight = kMinimumRowHeight;
    if (style != nullptr)
        rowHeight = std::max(rowHeight, style->ScaleSize(style->GetMetric(ZStyleMetric::DefaultListBoxItemHeight)));
    for (const int32_t h : rowHeights_)
        rowHeight = std::max(rowHeight, h);
    const int32_t count = items_.ItemCount();
    const int32_t fit = std::max(1, (areaHeight - kBottomBorder - barHeight) / rowHeight);
    const int32_t needed = (count - 1 + fit) / fit;
    const int32_t columnWidth = width + 4;
    const int32_t columns =
        std::clamp(std::max(needed, std::min(wantedColumns_, count)), 1, std::max(1, areaWidth / columnWidth));
    rowsPerColumn_ = (count + columns - 1) / columns;
    columns_ = columns;
    columnWidth_ = columnWidth;
    rowHeights_.assign(size_t(count), rowHeight);
    const int64_t height = int64_t(rowsPerColumn_) * rowHeight + kBottomBorder + barHeight;
    SetMinimumSize(columnWidth * columns, int32_t(std::min<int64_t>(height, INT32_MAX / 2)));
}

int32_t ZPopupMenu::MeasureArrowIcon()
{
    if (ZStyle* style = dynamic_cast<ZStyle*>(GetPaintHook().GetStyle()))
        if (const ZAlphaMask* icon = style->GetStdIcon(kArrowIcon, this, GetStateBits());
            icon != nullptr && icon->GetWidth() > 0)
            return icon->GetWidth();
    return kFallbackArrowWidth;
}

int32_t ZPopupMenu::GetRowTop(int32_t row) const
{
    if (columns_ > 1)
        return row >= 0 && rowsPerColumn_ > 0 ? (row % rowsPerColumn_) * GetRowHeight(row) : 0;
    int32_t top = 0;
    for (int32_t i = 0; i < row && i < int32_t(rowHeights_.size()); ++i)
        top += rowHeights_[size_t(i)];
    return top;
}

int32_t ZPopupMenu::GetRowHeight(int32_t row) const
{
    return row >= 0 && row < int32_t(rowHeights_.size()) ? rowHeights_[size_t(row)] : 0;
}

ZRect ZPopupMenu::GetRowRect(int32_t row) const
{
    if (row < 0 || row >= int32_t(rowHeights_.size()))
        return ZRect{0, 0, -1, -1};
    const int32_t top = GetRowTop(row);
    const int32_t bottom = top + rowHeights_[size_t(row)] - 1;
    if (columns_ <= 1)
        return ZRect{0, top, GetWidth() - 1, bottom};
    const int32_t left = (row / rowsPerColumn_) * columnWidth_;
    return ZRect{left, top, left + columnWidth_ - 1, bottom};
}

int32_t ZPopupMenu::RowAt(int32_t y) const
{
    if (y < 0)
        return -1;
    if (columns_ > 1)
        return RowAtPoint(0, y);
    int32_t top = 0;
    for (int32_t i = 0; i < int32_t(rowHeights_.size()); ++i)
    {
        top += rowHeights_[size_t(i)];
        if (y < top)
            return i;
    }
    return -1;
}

int32_t ZPopupMenu::RowAtPoint(int32_t x, int32_t y) const
{
    if (x < 0 || y < 0 || x >= GetWidth())
        return -1;
    if (columns_ <= 1)
        return RowAt(y);
    const int32_t height = GetRowHeight(0);
    if (height <= 0 || columnWidth_ <= 0)
        return -1;
    const int32_t column = x / columnWidth_;
    const int32_t line = y / height;
    if (column >= columns_ || line >= rowsPerColumn_)
        return -1;
    const int32_t row = column * rowsPerColumn_ + line;
    return row < items_.ItemCount() ? row : -1;
}

void ZPopupMenu::SetCurrentRow(int32_t row)
{
    if (row < -1 || row >= items_.ItemCount() || row == currentRow_)
        return;
    currentRow_ = row;
    Invalidate();
    OnRowChanged(row);
}

void ZPopupMenu::CloseSubMenus()
{
    ZPopupMenu& top = TopMenu();
    ZPopupMenu* sub = openSubMenu_;
    openSubMenu_ = nullptr;
    // The keys come back to this menu when they went to one of those closed.
    for (ZPopupMenu* closing = sub; closing != nullptr; closing = closing->openSubMenu_)
        if (top.keyTarget_ == closing)
            top.keyTarget_ = this == &top ? nullptr : this;
    while (sub != nullptr)
    {
        ZPopupMenu* next = sub->openSubMenu_;
        sub->openSubMenu_ = nullptr;
        sub->openingMenu_ = nullptr;
        sub->ZControl::OnClose();
        sub = next;
    }
}

void ZPopupMenu::OnRowChanged(int32_t row)
{
    if (row < 0 || row >= items_.ItemCount())
        return;
    ZMenuItem& item = *items_.ItemAt(row);
    ZPopupMenu* candidate = (item.GetRowState() & 4) != 0 ? item.GetSubMenu() : nullptr;
    if (candidate == openSubMenu_)
        return;
    CloseSubMenus();
    if (candidate == nullptr)
        return;
    openSubMenu_ = candidate;
    candidate->openSubMenu_ = nullptr;
    candidate->openingMenu_ = this;
    if (candidate->rowHeights_.size() != size_t(candidate->items_.ItemCount()))
        candidate->MeasureRows();
    candidate->Relayout();
    if (candidate->GetOwnerWindow() != this)
        candidate->SetOwnerWindow(this);
    const ZPoint placed = candidate->ClampToWorkArea(ZPoint{GetX() + GetEffectiveWidth(), GetY() + GetRowTop(row)});
    if (!candidate->HasNativeWindow())
        candidate->SetBounds(placed.x, placed.y, candidate->GetWidth(), candidate->GetHeight());
    candidate->currentRow_ = -1;
    candidate->Show();
    ActivateWindow();
}

ZPopupMenu& ZPopupMenu::TopMenu()
{
    ZPopupMenu* menu = this;
    while (menu->openingMenu_ != nullptr)
        menu = menu->openingMenu_;
    return *menu;
}

void ZPopupMenu::Choose(int32_t row)
{
    ZMenuItem* item = items_.ItemAt(row);
    if (item == nullptr)
        return;
    // A disabled row neither opens its sub-menu nor is chosen.
    const bool enabled = (item->GetRowState() & 4) != 0;
    if (item->GetSubMenu() != nullptr)
    {
        if (!enabled)
            return;
        SetCurrentRow(row);
        if (openSubMenu_ == nullptr)
            OnRowChanged(row);  // the current row's sub-menu, closed by Left before
        return;
    }
    if (!enabled)
        return;
    ZPopupMenu& top = TopMenu();
    top.chosenRow_ = row;
    top.chosenItem_ = item;
    top.resultValue_ = item->GetValue();
    top.CloseSubMenus();
    item->GetChangeEvent().QueuePayload(ZEvent24::PayloadType{nullptr, item, {0}});
    ZEvent40::PayloadType payload{nullptr, &top, {uint64_t(row), item->GetValue(), uint64_t(uintptr_t(item))}};
    top.choiceEvent_.ExecuteImmediately(&payload);
    top.FinishChain(1, row);
}

void ZPopupMenu::FinishChain(int32_t result, int32_t modalResult)
{
    CloseSubMenus();
    if (ZControl* owner = menuOwner_)
    {
        ZInputEvent closed;
        closed.kind = ZInputKind::PopupClosed;
        closed.related = this;
        closed.popupResult = result;
        owner->OnInputEvent(closed);
        return;
    }
    EndModal(modalResult);
}

void ZPopupMenu::ResetRun()
{
    CloseSubMenus();
    chosenRow_ = -1;
    chosenItem_ = nullptr;
    resultValue_ = kNoResult;
    menuOwner_ = nullptr;
    keyTarget_ = nullptr;
}

int32_t ZPopupMenu::ExecuteModal()
{
    ResetRun();
    ZControl::ExecuteModal();
    CloseSubMenus();
    return resultValue_ != kNoResult ? 1 : 2;
}

int32_t ZPopupMenu::ExecuteNear(const ZControl& anchor, bool below)
{
    MeasureRows();
    Relayout();
    PlacePopupNear(anchor, below);
    ExecuteModal();
    return chosenRow_;
}

int32_t ZPopupMenu::ExecuteAtCursor()
{
    ZWindowSystem* system = GetRoot() != nullptr ? GetRoot()->GetWindowSystem() : nullptr;
    const ZPoint cursor = system != nullptr ? system->GetCursorScreenPos() : ZPoint{};
    SetCentreOnOpen(false);
    if (HasNativeWindow())
        ClampToWorkArea(cursor);
    else
        SetBounds(cursor.x, cursor.y, GetWidth(), GetHeight());
    MeasureRows();
    Relayout();
    const ZPoint placed = ClampToWorkArea(cursor);
    if (!HasNativeWindow())
        SetBounds(placed.x, placed.y, GetWidth(), GetHeight());
    return ExecuteModal();
}

void ZPopupMenu::OnClose()
{
    CloseSubMenus();
    ZControl::OnClose();
}

bool ZPopupMenu::OnInputEvent(const ZInputEvent& event)
{
    switch (event.kind)
    {
    case ZInputKind::MouseMove:
        if (const int32_t row = RowAtPoint(event.x, event.y); row >= 0)
            SetCurrentRow(row);  // selection follows the mouse
        return true;
    case ZInputKind::MouseUp:
        if (event.button == ZMouseButton::Left)
            if (const int32_t row = RowAtPoint(event.x, event.y); row >= 0)
                Choose(row);
        return true;
    case ZInputKind::MouseDown:
        return RowAtPoint(event.x, event.y) >= 0;
    case ZInputKind::KeyUp:
        switch (event.virtualKey)
        {
        case kVirtualKeyReturn:
        case kVirtualKeyEscape:
        case kVirtualKeySpace:
        case kMenuKeyLeft:
        case kMenuKeyRight:
            return true;
        default:
            return false;
        }
    case ZInputKind::KeyDown:
        // Keys reach the menu the run started from (a popup has no keyboard focus of its own); after Right they
        // belong to the sub-menu entered.
        if (ZPopupMenu* target = keyTarget_; openingMenu_ == nullptr && target != nullptr && target != this)
            return target->OnInputEvent(event);
        switch (event.virtualKey)
        {
        // Separators are stepped over.
        case kMenuKeyDown:
            if (items_.ItemCount() > 0)
                SetCurrentRow(NextRowBeside(currentRow_ < 0 ? -1 : currentRow_, 1));
            return true;
        case kMenuKeyUp:
            if (items_.ItemCount() > 0)
                SetCurrentRow(NextRowBeside(currentRow_ < 0 ? 0 : currentRow_, -1));
            return true;
        case kMenuKeyRight:
            if (openSubMenu_ == nullptr && currentRow_ >= 0)
                OnRowChanged(currentRow_);  // the current row's sub-menu, closed by Left before
            if (openSubMenu_ != nullptr)
            {
                ZPopupMenu* sub = openSubMenu_;
                sub->SetCurrentRow(0);
                sub->SetFocus();
                TopMenu().keyTarget_ = sub;
            }
            else if (menuOwner_ != nullptr)
                menuOwner_->OnInputEvent(event);  // the menu bar moves to the next menu
            return true;
        case kMenuKeyLeft:
            if (openingMenu_ != nullptr)
            {
                ZPopupMenu* opener = openingMenu_;
                opener->CloseSubMenus();
                opener->SetFocus();
            }
            else if (menuOwner_ != nullptr)
                menuOwner_->OnInputEvent(event);  // the menu bar moves to the previous menu
            return true;
        case kVirtualKeyReturn:
        case kVirtualKeySpace:
            Choose(currentRow_);
            return true;
        case kVirtualKeyEscape:
            if (openingMenu_ != nullptr)
            {
                ZPopupMenu* opener = openingMenu_;
                opener->CloseSubMenus();
                opener->SetFocus();
                return true;
            }
            resultValue_ = kNoResult;
            chosenItem_ = nullptr;
            FinishChain(2, -1);
            return true;
        default:
            return false;
        }
    default:
        return ZControl::OnInputEvent(event);
    }
}

void ZPopupMenu::Paint(ZDrawer& drawer, const ZRect& clip) const
{
    // With a style the menu's element has painted the background; the current row takes its selection look.
    ZStyle* style = dynamic_cast<ZStyle*>(GetPaintHook().GetStyle());
    if (style == nullptr)
        drawer.FillRectangle(clip, drawer.GetColor(0), ZBlendMode::Copy);
    const int32_t arrow = GetArrowWidth();
    for (int32_t i = 0; i < items_.ItemCount(); ++i)
    {
        const ZRect row = GetRowRect(i);
        if (IntersectRect(row, clip).IsEmpty())
            continue;
        const ZMenuItem& item = *items_.ItemAt(i);
        if (i == currentRow_)
        {
            if (style != nullptr)
                style->PaintItemBackground(const_cast<ZPopupMenu&>(*this), drawer, row, item.GetRowState() | 8, false);
            else
                drawer.FillRectangle(row, drawer.GetColor(1), ZBlendMode::Copy);
        }
        ZRect text = row;
        if (arrow > 0)
        {
            if (item.GetSubMenu() != nullptr)
                PaintArrow(drawer, ZRect{row.right - arrow + 1, row.top, row.right, row.bottom});
            text.right -= arrow;
        }
        item.GetCaption().Paint(drawer, text);
    }
}

void ZPopupMenu::PaintArrow(ZDrawer& drawer, const ZRect& room) const
{
    const ZColor color = drawer.GetColor(1);
    const int32_t w = room.right - room.left + 1, h = room.bottom - room.top + 1;
    if (const ZAlphaMask* icon = drawer.GetStdIcon(kArrowIcon); icon != nullptr && icon->GetWidth() > 0)
    {
        // Centred, shrunk with its aspect only when larger than the room (the mask caches its coloured form).
        drawer.PaintFittedAlphaMask(room, const_cast<ZAlphaMask&>(*icon), ZRect{0, 0, -1, -1}, ZFitFlags::Centre, color,
                                    ZBlendMode::AlphaBlend, ZPoint{icon->GetWidth(), icon->GetHeight()});
        return;
    }
    const int32_t size = std::max(2, std::min(w - kArrowGap, h) / 3);
    const int32_t cx = room.left + (w - size) / 2, cy = room.top + h / 2;
    drawer.FillTriangle(ZPoint{cx, cy - size}, ZPoint{cx + size, cy}, ZPoint{cx, cy + size}, color,
                        ZBlendMode::AlphaBlend);
}

// ---- Context menus of settings objects ----

void ZPopupMenu::AttachOwner(ZMenuOwner& settings, ZControl* owner)
{
    settings.ownerControl_ = owner;
    settings.menu_.reset();
    if (!settings.choosing_)
        settings.retired_.reset();
    settings.menu_ = std::make_unique<ZPopupMenu>(owner, ZString("ContextMenu"));
    ZPopupMenu& menu = *settings.menu_;
    settings.AddContextMenuItems(menu);
    if (menu.GetItems().ItemCount() < 1)
        return;  // neither shown nor connected; deleted with the next menu or the settings object
    menu.GetChoiceEvent().Connect(&settings, &ZMenuOwner::OnMenuChoice);
    menu.MeasureRows();
    menu.Relayout();
    if (owner != nullptr && owner->GetWindow() != nullptr)
        menu.PlacePopupNear(*owner, true);
    menu.ShowModalAsync();
}
